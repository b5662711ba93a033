#include "larkspan/settings_change.h"

#include <limits>
#include <mutex>
#include <string_view>
#include <variant>

#include "larkspan/shortcut.h"
#include "settings_fields.h"

namespace larkspan {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fields = settings_fields;

// Worded like the command layer's own argument errors, so the panel shows one style.
Error argument_error(std::string_view member, std::string_view expected) {
  return Error{"The argument patch." + std::string(member) + " of the command settings_set must be " +
               std::string(expected) + "."};
}

Status read_text(const json& v, std::string_view name, std::optional<std::string>& out) {
  if (!v.is_string()) return argument_error(name, "a text");
  out = v.get<std::string>();
  return {};
}

Status read_bool(const json& v, std::string_view name, std::optional<bool>& out) {
  if (!v.is_boolean()) return argument_error(name, "true or false");
  out = v.get<bool>();
  return {};
}

Status read_u32(const json& v, std::string_view name, std::optional<std::uint32_t>& out) {
  const Error wrong = argument_error(name, "a whole number from 0 to 4294967295");
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return wrong;
    out = static_cast<std::uint32_t>(n);
    return {};
  }
  if (v.is_number_integer() && v.get<std::int64_t>() == 0) {  // "-0"
    out = 0;
    return {};
  }
  return wrong;
}

// One member of the patch argument read into `p` (present and not null only).
Status read_member(const json& v, Patch& p, const fields::ShortcutField& f) {
  return read_text(v, f.name, p.hotkey);
}
Status read_member(const json& v, Patch& p, const fields::FlagField& f) {
  return read_bool(v, f.name, p.*f.patch);
}
template <std::size_t N>
Status read_member(const json& v, Patch& p, const fields::TextChoice<N>& f) {
  return read_text(v, f.name, p.*f.patch);
}
template <std::size_t N>
Status read_member(const json& v, Patch& p, const fields::NumberChoice<N>& f) {
  return read_u32(v, f.name, p.*f.patch);
}
// Not changed by a patch: a member of that name is ignored like any other.
Status read_member(const json&, Patch&, const fields::PositionField&) { return {}; }
Status read_member(const json&, Patch&, const fields::CountField&) { return {}; }

// One member of the patch checked and applied to `next`; its refusal sentence when the
// value is not allowed.
Status apply_member(const Patch& p, Settings& next, const fields::ShortcutField&) {
  if (!p.hotkey) return {};
  ShortcutParse parsed = parse_shortcut(*p.hotkey);
  if (const auto* refused = std::get_if<ShortcutError>(&parsed)) return Error{refused->sentence()};
  next.hotkey = std::get<Shortcut>(parsed).spec();
  return {};
}
Status apply_member(const Patch& p, Settings& next, const fields::FlagField& f) {
  if (p.*f.patch) next.*f.stored = *(p.*f.patch);
  return {};
}
template <class Stored, class Literal, std::size_t N>
Status apply_member(const Patch& p, Settings& next, const fields::Choice<Stored, Literal, N>& f) {
  const std::optional<Stored>& wanted = p.*f.patch;
  if (!wanted) return {};
  if (!f.allows(*wanted)) return Error{std::string(f.refusal)};
  next.*f.stored = *wanted;
  return {};
}
Status apply_member(const Patch&, Settings&, const fields::PositionField&) { return {}; }
Status apply_member(const Patch&, Settings&, const fields::CountField&) { return {}; }

// The body of a change: the patch checked member by member in a fixed order and
// applied to `next`. The first refusal ends it; `next` is then thrown away.
Status apply_patch(const Patch& p, Settings& next) {
  Status applied;
  fields::for_each([&](const auto& field) { return (applied = apply_member(p, next, field)).ok(); });
  if (!applied) return applied;
  // The chord rule: in chord mode Ctrl+Shift+V opens quick paste, so the window cannot
  // have it. Asking for it outright is refused; arriving at it any other way (turning on
  // chord mode with the default shortcut) moves the window shortcut silently.
  if (next.quick == "chord" && next.hotkey == default_hotkey) {
    if (p.hotkey && !p.quick) {
      return Error{
          "Ctrl+Shift+V is your quick paste \u2014 pick another for the window, or change quick "
          "paste."};
    }
    next.hotkey = std::string(chord_hotkey);
  }
  return {};
}

// A field's allowed values, for the panel to offer.
template <class Stored, class Literal, std::size_t N>
ordered_json choices(const fields::Choice<Stored, Literal, N>& f) {
  ordered_json list = ordered_json::array();
  for (const Literal& value : f.allowed) list.push_back(value);
  return list;
}

ordered_json view_of(SettingsServices& s) {
  // The record first, then the system question, so no lock is held while asking.
  const Settings stored = s.settings.stored();
  return settings_view(stored, s.autostart.state(), s.traits);
}

}  // namespace

Result<Patch> decode_patch(const json& patch) {
  if (!patch.is_object()) return Error{"The argument patch of the command settings_set must be an object."};
  Patch p;
  Status read;
  fields::for_each([&](const auto& field) {
    auto it = patch.find(field.name);
    if (it == patch.end() || it->is_null()) return true;  // leaves the setting as it is
    return (read = read_member(*it, p, field)).ok();
  });
  if (!read) return read.error();
  return p;
}

ordered_json settings_view(const Settings& stored, std::optional<bool> autostart,
                           const PlatformTraits& traits) {
  ordered_json view = ordered_json::object();
  view["settings"] = settings_to_json(normalise(stored));
  view["saved"] = settings_to_json(stored);
  view["presets"] = ordered_json::array();
  for (std::string_view preset : shortcut_presets) view["presets"].push_back(preset);
  view["keepDays"] = choices(fields::keep_days);
  view["pasteReady"] = traits.paste_ready;
  view["pasteHint"] = traits.paste_hint;
  view["mac"] = traits.mac;
  view["autostart"] = autostart ? ordered_json(*autostart) : ordered_json(nullptr);
  view["quickAvailable"] = traits.quick_available;
  view["quickHolds"] = choices(fields::quick_hold_ms);
  view["quickCounts"] = choices(fields::quick_count);
  view["quickCloses"] = choices(fields::quick_close);
  view["quickNote"] = traits.quick_note;
  view["caretEverywhere"] = traits.caret_everywhere_available;
  view["shortcutHint"] = traits.shortcut_hint;
  return view;
}

ordered_json settings_get(SettingsServices& services) { return view_of(services); }

Result<ordered_json> settings_set(SettingsServices& services, const json& patch_json) {
  Result<Patch> patch = decode_patch(patch_json);
  if (!patch) return patch.error();

  std::lock_guard change(services.settings.change_lock());
  const Settings current = services.settings.stored();
  Settings next = current;
  if (Status applied = apply_patch(*patch, next); !applied) return applied.error();

  const std::string wanted = normalise(next).hotkey;
  if (services.hotkey != nullptr && wanted != normalise(current).hotkey) {
    if (Status moved = services.hotkey->register_window_shortcut(wanted); !moved) {
      return moved.error();
    }
  }

  save_settings(services.settings, next, services.history, services.history_file);
  if (services.on_applied) services.on_applied(services.settings.effective());
  services.events.emit("clip:changed", nullptr);
  return view_of(services);
}

Result<ordered_json> autostart_set(SettingsServices& services, bool on) {
  if (Status changed = services.autostart.set(on); !changed) {
    return Error{services.autostart.failure_sentence()};
  }
  return view_of(services);
}

void save_window_pos(SettingsServices& services) {
  std::lock_guard change(services.settings.change_lock());
  const Settings stored = services.settings.stored();
  if (stored.window_at == "last" && stored.window_pos) {
    save_settings(services.settings, stored, services.history, services.history_file);
  }
}

}  // namespace larkspan
