#include "larkspan/settings_change.h"

#include <initializer_list>
#include <limits>
#include <mutex>
#include <string_view>
#include <variant>

#include "larkspan/shortcut.h"

namespace larkspan {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Worded like the command layer's own argument errors, so the panel shows one style.
Error argument_error(std::string_view member, std::string_view expected) {
  return Error{"The argument patch." + std::string(member) + " of the command settings_set must be " +
               std::string(expected) + "."};
}

Status read_text(const json& patch, std::string_view name, std::optional<std::string>& out) {
  auto it = patch.find(name);
  if (it == patch.end() || it->is_null()) return {};
  if (!it->is_string()) return argument_error(name, "a text");
  out = it->get<std::string>();
  return {};
}

Status read_bool(const json& patch, std::string_view name, std::optional<bool>& out) {
  auto it = patch.find(name);
  if (it == patch.end() || it->is_null()) return {};
  if (!it->is_boolean()) return argument_error(name, "true or false");
  out = it->get<bool>();
  return {};
}

Status read_u32(const json& patch, std::string_view name, std::optional<std::uint32_t>& out) {
  auto it = patch.find(name);
  if (it == patch.end() || it->is_null()) return {};
  const Error wrong = argument_error(name, "a whole number from 0 to 4294967295");
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return wrong;
    out = static_cast<std::uint32_t>(n);
    return {};
  }
  if (it->is_number_integer() && it->get<std::int64_t>() == 0) {  // "-0"
    out = 0;
    return {};
  }
  return wrong;
}

template <class T>
bool one_of(const T& value, std::initializer_list<T> allowed) {
  for (const T& a : allowed) {
    if (value == a) return true;
  }
  return false;
}

// The body of a change: the patch checked member by member in a fixed order and
// applied to `next`. The first refusal ends it; `next` is then thrown away.
Status apply_patch(const Patch& p, Settings& next) {
  using Texts = std::initializer_list<std::string>;
  if (p.hotkey) {
    ShortcutParse parsed = parse_shortcut(*p.hotkey);
    if (const auto* refused = std::get_if<ShortcutError>(&parsed)) return Error{refused->sentence()};
    next.hotkey = std::get<Shortcut>(parsed).spec();
  }
  if (p.auto_paste) next.auto_paste = *p.auto_paste;
  if (p.keep_days) {
    if (!one_of<std::uint32_t>(*p.keep_days, {1, 7, 30})) return Error{"Keep for 1, 7 or 30 days."};
    next.keep_days = *p.keep_days;
  }
  if (p.quick) {
    if (!one_of<std::string>(*p.quick, Texts{"hold", "chord", "off"})) {
      return Error{"Choose hold Ctrl+V, Ctrl+Shift+V or off."};
    }
    next.quick = *p.quick;
  }
  if (p.quick_pick) {
    if (!one_of<std::string>(*p.quick_pick, Texts{"sticky", "release", "click"})) {
      return Error{"Choose release or click."};
    }
    next.quick_pick = *p.quick_pick;
  }
  if (p.quick_hold_ms) {
    if (!one_of<std::uint32_t>(*p.quick_hold_ms, {250, 400, 650})) {
      return Error{"Choose short, normal or long."};
    }
    next.quick_hold_ms = *p.quick_hold_ms;
  }
  if (p.quick_at) {
    if (*p.quick_at != "caret") return Error{"The bubble opens at the text cursor."};
    next.quick_at = *p.quick_at;
  }
  if (p.quick_count) {
    if (!one_of<std::uint32_t>(*p.quick_count, {3, 5, 8})) return Error{"Show 3, 5 or 8 items."};
    next.quick_count = *p.quick_count;
  }
  if (p.quick_close) {
    if (!one_of<std::string>(*p.quick_close, Texts{"outside", "double", "right"})) {
      return Error{"Choose click outside, double-click or right-click."};
    }
    next.quick_close = *p.quick_close;
  }
  if (p.window_at) {
    if (!one_of<std::string>(*p.window_at, Texts{"center", "mouse", "last"})) {
      return Error{"Choose centre, mouse or last place."};
    }
    next.window_at = *p.window_at;
  }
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

ordered_json view_of(SettingsServices& s) {
  // The record first, then the system question, so no lock is held while asking.
  const Settings stored = s.settings.stored();
  return settings_view(stored, s.autostart.state(), s.traits);
}

}  // namespace

Result<Patch> decode_patch(const json& patch) {
  if (!patch.is_object()) return Error{"The argument patch of the command settings_set must be an object."};
  Patch p;
  for (Status s :
       {read_text(patch, "hotkey", p.hotkey), read_bool(patch, "auto_paste", p.auto_paste),
        read_u32(patch, "keep_days", p.keep_days), read_text(patch, "quick", p.quick),
        read_text(patch, "quick_pick", p.quick_pick), read_u32(patch, "quick_hold_ms", p.quick_hold_ms),
        read_text(patch, "quick_at", p.quick_at), read_u32(patch, "quick_count", p.quick_count),
        read_text(patch, "quick_close", p.quick_close), read_text(patch, "window_at", p.window_at)}) {
    if (!s) return s.error();
  }
  return p;
}

ordered_json settings_view(const Settings& stored, std::optional<bool> autostart,
                           const PlatformTraits& traits) {
  ordered_json view = ordered_json::object();
  view["settings"] = settings_to_json(normalise(stored));
  view["saved"] = settings_to_json(stored);
  view["presets"] = ordered_json::array();
  for (std::string_view preset : shortcut_presets) view["presets"].push_back(preset);
  view["keepDays"] = {1, 7, 30};
  view["pasteReady"] = traits.paste_ready;
  view["pasteHint"] = traits.paste_hint;
  view["mac"] = traits.mac;
  view["autostart"] = autostart ? ordered_json(*autostart) : ordered_json(nullptr);
  view["quickAvailable"] = traits.quick_available;
  view["quickHolds"] = {250, 400, 650};
  view["quickCounts"] = {3, 5, 8};
  view["quickCloses"] = {"outside", "double", "right"};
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
