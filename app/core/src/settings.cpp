#include "larkspan/settings.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <system_error>
#include <utility>

#include "larkspan/damaged_file.h"
#include "larkspan/diagnostics.h"
#include "larkspan/shortcut.h"
#include "larkspan/strict_json.h"
#include "settings_fields.h"

namespace larkspan {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
namespace fields = settings_fields;

Error wrong_type(std::string_view member) {
  return Error{"settings.json: \"" + std::string(member) + "\" has the wrong type"};
}

// A whole number 0..4294967295, written as an integer (never as a fraction or exponent).
std::optional<std::uint32_t> as_u32(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(n);
  }
  // "-0" arrives as a signed zero; any other signed value is negative.
  if (value.is_number_integer() && value.get<std::int64_t>() == 0) return 0u;
  return std::nullopt;
}

std::optional<std::int32_t> as_i32(const json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(n);
  }
  return std::nullopt;
}

// One member of the record as JSON.
ordered_json field_json(const Settings& s, const fields::ShortcutField&) { return s.hotkey; }
ordered_json field_json(const Settings& s, const fields::FlagField& f) { return s.*f.stored; }
template <class Stored, class Literal, std::size_t N>
ordered_json field_json(const Settings& s, const fields::Choice<Stored, Literal, N>& f) {
  return s.*f.stored;
}
ordered_json field_json(const Settings& s, const fields::PositionField&) {
  return s.window_pos ? ordered_json::array({s.window_pos->x, s.window_pos->y}) : ordered_json(nullptr);
}
ordered_json field_json(const Settings& s, const fields::CountField& f) { return s.*f.stored; }

// One member of settings.json read into the record; an error for a wrong type.
Status read_field(const json& v, Settings& s, const fields::ShortcutField& f) {
  if (!v.is_string()) return wrong_type(f.name);
  s.hotkey = v.get<std::string>();
  return {};
}
Status read_field(const json& v, Settings& s, const fields::FlagField& f) {
  if (!v.is_boolean()) return wrong_type(f.name);
  s.*f.stored = v.get<bool>();
  return {};
}
template <std::size_t N>
Status read_field(const json& v, Settings& s, const fields::TextChoice<N>& f) {
  // Any text is taken as it is; normalise decides what is used.
  if (!v.is_string()) return wrong_type(f.name);
  s.*f.stored = v.get<std::string>();
  return {};
}
template <class Field>
Status read_number(const json& v, Settings& s, const Field& f) {
  auto n = as_u32(v);
  if (!n) return wrong_type(f.name);
  s.*f.stored = *n;
  return {};
}
template <std::size_t N>
Status read_field(const json& v, Settings& s, const fields::NumberChoice<N>& f) {
  return read_number(v, s, f);
}
Status read_field(const json& v, Settings& s, const fields::CountField& f) { return read_number(v, s, f); }
Status read_field(const json& v, Settings& s, const fields::PositionField& f) {
  if (v.is_null()) {
    s.window_pos.reset();
    return {};
  }
  if (!v.is_array() || v.size() != 2) return wrong_type(f.name);
  auto x = as_i32(v[0]);
  auto y = as_i32(v[1]);
  if (!x || !y) return wrong_type(f.name);
  s.window_pos = WindowPos{*x, *y};
  return {};
}

// The effective value of one field.
void normalise_field(Settings&, const fields::ShortcutField&) {}  // before the others, in normalise
void normalise_field(Settings&, const fields::FlagField&) {}
void normalise_field(Settings&, const fields::PositionField&) {}
void normalise_field(Settings&, const fields::CountField&) {}
template <class Stored, class Literal, std::size_t N>
void normalise_field(Settings& e, const fields::Choice<Stored, Literal, N>& f) {
  if (!f.allows(e.*f.stored)) e.*f.stored = Stored(f.fallback);
}

}  // namespace

ordered_json settings_to_json(const Settings& s) {
  ordered_json out = ordered_json::object();
  fields::for_each([&](const auto& field) { out[std::string(field.name)] = field_json(s, field); });
  return out;
}

std::string encode_settings(const Settings& settings) {
  // The library's pretty form is exactly the file's: two-space indent, one member per
  // line, an array over several lines, no final line break. Texts only ever come from
  // strictly read JSON, so they are valid UTF-8; replacing is a guard, not a path.
  return settings_to_json(settings).dump(2, ' ', false, json::error_handler_t::replace);
}

Result<Settings> decode_settings(std::string_view bytes) {
  Result<json> parsed = parse_strict_json(bytes);
  if (!parsed) return parsed.error();
  const json& doc = *parsed;
  if (!doc.is_object()) return Error{"settings.json does not hold a JSON object"};

  Settings s;
  for (const auto& member : doc.items()) {
    // Named, not bound: clang 14 cannot capture a structured binding in the lambda below.
    const std::string& name = member.key();
    const json& v = member.value();
    // Members of other names are ignored.
    Status read;
    fields::for_each([&](const auto& field) {
      if (field.name != name) return true;
      read = read_field(v, s, field);
      return false;
    });
    if (!read) return read.error();
  }
  return s;
}

Settings load_settings(const std::filesystem::path& data_folder, std::int64_t now, const FileWriter& writer) {
  return load_settings_file(data_folder, now, writer, DataFileAccess{}).stored;
}

SettingsLoad load_settings_file(const std::filesystem::path& data_folder, std::int64_t now,
                                const FileWriter& writer, const DataFileAccess& access) {
  const std::filesystem::path path = settings_path(data_folder);
  remove_leftover_parts(path);
  SettingsLoad load;
  Settings& stored = load.stored;
  bool write_back = true;
  // Only "no file there" is missing: a file that cannot be read may hold the user's record.
  auto bytes = access.read(path);
  const bool present = !bytes || bytes->has_value();
  std::optional<Settings> decoded;
  if (bytes && *bytes) {
    if (Result<Settings> d = decode_settings(**bytes)) decoded = std::move(*d);
  }
  if (decoded) {
    stored = std::move(*decoded);
  } else if (present) {
    // The user's record is lost to this run, but not for good: the file is kept aside
    // before the defaults take its place. The keep period the user chose is unknown, so
    // the longest one is used: no item that any choice would have kept expires because
    // of the damage, and the user can choose a shorter one again.
    stored.keep_days = longest_keep_days;
    auto kept = access.keep_aside(path, now);
    write_back = kept.ok();
    load.left_unread = !kept.ok();
    const bool link = is_symbolic_link(path);
    log_line(path_text(path) + (link ? " is a symbolic link, which is not followed" : " could not be read") +
             "; using the default settings, keeping history for " + std::to_string(longest_keep_days) +
             " days; " +
             (kept   ? "the damaged file is kept as " + path_text(*kept)
              : link ? std::string("the link is left as it is and no save replaces it")
                     : "it is left as it is (" + kept.error().message + ")"));
  }

  if (stored.rev < settings_rev) {
    // Records from before this revision are moved off "center" and "release"/"click"
    // once; the same values chosen after the migration are left alone.
    if (stored.window_at == "center") stored.window_at = "last";
    if (stored.quick_pick == "release" || stored.quick_pick == "click") stored.quick_pick = "sticky";
    stored.rev = settings_rev;
    // A first start (or a damaged file, now kept aside) gets a fresh file now; if the
    // disk refuses, the program still runs on the record in memory and the next save
    // tries again.
    if (write_back) (void)writer(path, encode_settings(stored));
  }
  return load;
}

Settings normalise(const Settings& stored) {
  Settings e = stored;
  e.hotkey = canonical_shortcut(stored.hotkey).value_or(std::string(default_hotkey));
  fields::for_each([&](const auto& field) { normalise_field(e, field); });
  // Ctrl+Shift+V belongs to quick paste in chord mode; the window moves off the default.
  if (e.quick == "chord" && e.hotkey == default_hotkey) e.hotkey = std::string(chord_hotkey);
  // "click" is kept as it was chosen and read as "sticky".
  if (e.quick_pick == "click") e.quick_pick = "sticky";
  return e;
}

SettingsStore::SettingsStore(std::filesystem::path file, Settings stored, FileWriter writer)
    : path_(std::move(file)), record_(std::move(stored)), writer_(std::move(writer)) {}

Settings SettingsStore::stored() const { return record_.copy(); }

Settings SettingsStore::effective() const { return normalise(stored()); }

void SettingsStore::set_window_pos(WindowPos pos) {
  record_.with([&](Settings& s) { s.window_pos = pos; });
}

FileWriter SettingsStore::writer() const { return writer_.copy(); }

void SettingsStore::set_writer(FileWriter writer) {
  writer_.with([&](FileWriter& w) { w = std::move(writer); });
}

void SettingsStore::leave_unread(DataFileAccess access, const Clock& clock) {
  unread_.with([&](Unread& u) { u = Unread{true, std::move(access), &clock}; });
}

Status SettingsStore::settle_unread() {
  Unread u = unread_.copy();
  if (!u.left) return {};
  auto read = u.access.read(path_);
  if (read && !*read) {
    unread_.with([](Unread& s) { s.left = false; });
    return {};
  }
  auto kept = u.access.keep_aside(path_, u.clock != nullptr ? u.clock->now_ms() : 0);
  if (!kept)
    return Error{path_text(path_) + " could not be read at start and is left as it is (" +
                 kept.error().message + ")"};
  unread_.with([](Unread& s) { s.left = false; });
  log_line(path_text(path_) +
           (read ? " can be read now, but this run started without it" : " could not be read") +
           "; it is kept as " + path_text(*kept));
  return {};
}

Status SettingsStore::replace(Settings next) {
  record_.with([&](Settings& s) {
    next.window_pos = s.window_pos;
    s = next;
  });
  Status written = settle_unread();
  if (written) written = writer()(path_, encode_settings(next));
  failure_.with([&](std::optional<Error>& failure) {
    if (written)
      failure.reset();
    else
      failure = written.error();
  });
  if (!written) log_line("could not save settings: " + written.error().message);
  return written;
}

void save_settings(SettingsStore& store, const Settings& next, Guarded<History>& history,
                   HistoryFile& history_file) {
  (void)store.replace(next);
  const std::uint32_t keep_days = store.effective().keep_days;
  history.with([&](History& h) { h.set_keep_days(keep_days); });
  save_history(history_file, history);
}

}  // namespace larkspan
