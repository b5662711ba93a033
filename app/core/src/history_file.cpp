#include "larkspan/history_file.h"

#include <charconv>
#include <optional>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "larkspan/damaged_file.h"
#include "larkspan/diagnostics.h"
#include "larkspan/strict_json.h"
#include "larkspan/unicode.h"

namespace larkspan {
namespace {

using nlohmann::json;

template <class Number>
void append_number(std::string& out, Number value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// JSON string escaping as the file has always used it: the quotation mark, the reverse
// solidus and the control characters U+0000 to U+001F are escaped; everything else is
// written as itself.
void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

const json* member(const json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

Result<std::uint64_t> read_u64(const json& object, const char* name) {
  const json* v = member(object, name);
  if (!v) return Error{std::string("\"") + name + "\" is missing"};
  if (!v->is_number_unsigned())
    return Error{std::string("\"") + name + "\" is not an unsigned 64-bit integer"};
  return v->get<std::uint64_t>();
}

Result<Item> read_item(const json& value) {
  if (!value.is_object()) return Error{"an item is not an object"};
  auto id = read_u64(value, "id");
  if (!id) return id.error();
  const json* text = member(value, "text");
  if (!text || !text->is_string()) return Error{"an item's \"text\" is missing or not a string"};
  const json* at = member(value, "at");
  if (!at || !at->is_number_integer()) return Error{"an item's \"at\" is missing or not an integer"};
  std::int64_t at_value;
  if (at->is_number_unsigned()) {
    const auto u = at->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return Error{"an item's \"at\" does not fit a signed 64-bit integer"};
    at_value = static_cast<std::int64_t>(u);
  } else {
    at_value = at->get<std::int64_t>();
  }
  const json* kind = member(value, "kind");
  if (!kind || !kind->is_string()) return Error{"an item's \"kind\" is missing or not a string"};
  Kind k;
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "Captured")
    k = Kind::Captured;
  else if (name == "Pinned")
    k = Kind::Pinned;
  else
    return Error{"an item's \"kind\" is unknown"};
  return Item{*id, text->get<std::string>(), at_value, k};
}

// The size of the plain file at `path` when it is larger than any history the limits
// produce; nothing otherwise (or when it cannot be told).
std::optional<std::uintmax_t> oversize(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size <= max_history_file_bytes) return std::nullopt;
  return size;
}

// Reads one copy of the history: nothing when the file is missing, the snapshot, or why
// it cannot be read. A file too large to be a history is not read at all.
Result<std::optional<Snapshot>> read_history(const std::filesystem::path& path,
                                             const DataFileAccess& access) {
  if (auto size = oversize(path))
    return Error{"it holds " + std::to_string(*size) + " bytes, more than the " +
                 std::to_string(max_history_file_bytes) + " of the largest history"};
  auto bytes = access.read(path);
  if (!bytes) return bytes.error();
  if (!*bytes) return std::optional<Snapshot>();
  auto snapshot = decode_history(**bytes);
  if (!snapshot) return snapshot.error();
  return std::optional<Snapshot>(std::move(*snapshot));
}

// Reads one copy at start; a damaged one is moved aside (with its line) or, when that
// fails too, reported through `left_unread`. A link is left as it is, unread and never
// replaced; a file too large to be a history is moved aside unread, as "over-caps".
std::optional<Snapshot> read_at_start(const std::filesystem::path& path, std::string_view instead,
                                      std::int64_t now, const DataFileAccess& access, bool& left_unread) {
  if (is_symbolic_link(path)) {
    left_unread = true;
    log_line(path_text(path) + " is a symbolic link, which is not followed; " + std::string(instead) +
             "; the link is left as it is and no save replaces it");
    return std::nullopt;
  }
  if (auto size = oversize(path)) {
    auto kept = keep_file_aside(path, "over-caps", now, KeepBy::Move);
    left_unread = !kept;
    log_line(path_text(path) + " holds " + std::to_string(*size) + " bytes, more than the " +
             std::to_string(max_history_file_bytes) + " of the largest history the limits keep; " +
             std::string(instead) + "; " +
             (kept ? "it is kept unread as " + path_text(*kept)
                   : "it could not be moved aside (" + kept.error().message +
                         "); it is left as it is and no save replaces it"));
    return std::nullopt;
  }
  auto read = read_history(path, access);
  if (read) return std::move(*read);
  // The first save would replace the file: the user's items stay in the kept copy.
  auto kept = access.keep_aside(path, now);
  left_unread = !kept;
  log_line(path_text(path) + " could not be read; " + std::string(instead) + "; " +
           (kept ? "the damaged file is kept as " + path_text(*kept)
                 : "it could not be kept aside (" + kept.error().message + "); it is left as it is (" +
                       read.error().message + ") and no save replaces it"));
  return std::nullopt;
}

// The first occurrence of each id, in order.
std::vector<Item> without_repeated_ids(std::vector<Item> items) {
  std::vector<Item> kept;
  kept.reserve(items.size());
  std::unordered_set<std::uint64_t> seen;
  for (Item& item : items)
    if (seen.insert(item.id).second) kept.push_back(std::move(item));
  return kept;
}

}  // namespace

std::string encode_history(const Snapshot& snapshot) {
  std::size_t size = 40;
  for (const Item& item : snapshot.items) size += item.text.size() + 80;
  std::string out;
  out.reserve(size);
  out.append("{\"version\":1,\"items\":[");
  bool first = true;
  for (const Item& item : snapshot.items) {
    if (!first) out.push_back(',');
    first = false;
    out.append("{\"id\":");
    append_number(out, item.id);
    out.append(",\"text\":");
    if (is_valid_utf8(item.text))
      append_string(out, item.text);
    else
      append_string(out, to_valid_utf8(item.text));
    out.append(",\"at\":");
    append_number(out, item.at);
    out.append(",\"kind\":\"");
    out.append(kind_name(item.kind));
    out.append("\"}");
  }
  out.append("],\"next_id\":");
  append_number(out, snapshot.next_id);
  out.push_back('}');
  return out;
}

Result<Snapshot> decode_history(std::string_view bytes) {
  auto parsed = parse_strict_json(bytes);
  if (!parsed) return parsed.error();
  const json& top = *parsed;
  if (!top.is_object()) return Error{"the top level is not an object"};
  const json* version = member(top, "version");
  if (!version) return Error{"\"version\" is missing"};
  if (!version->is_number_unsigned() ||
      version->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return Error{"\"version\" is not an unsigned 32-bit integer"};
  const json* items = member(top, "items");
  if (!items || !items->is_array()) return Error{"\"items\" is missing or not an array"};
  auto next_id = read_u64(top, "next_id");
  if (!next_id) return next_id.error();

  Snapshot snapshot;
  snapshot.next_id = *next_id;
  snapshot.items.reserve(items->size());
  for (const json& value : *items) {
    auto item = read_item(value);
    if (!item) return item.error();
    snapshot.items.push_back(std::move(*item));
  }
  return snapshot;
}

std::filesystem::path pending_history_path(const std::filesystem::path& path) {
  return path.parent_path() / "history-pending.json";
}

std::size_t join_older_history(History& history, Snapshot older, std::int64_t now, std::size_t* over_caps) {
  Snapshot newer = history.snapshot();
  std::uint64_t next = newer.next_id;
  std::vector<Item> items = std::move(newer.items);
  std::size_t added = 0;
  for (Item& item : without_repeated_ids(std::move(older.items))) {
    if (next == std::numeric_limits<std::uint64_t>::max()) break;  // no id left to give
    item.id = next++;
    items.push_back(std::move(item));
    ++added;
  }
  history.restore(std::move(items), next);
  history.expire(now);
  const std::size_t before_trim = history.item_count();
  history.trim();
  if (over_caps != nullptr) *over_caps = before_trim - history.item_count();
  return added;
}

Result<std::filesystem::path> keep_over_caps_copy(const std::filesystem::path& file, std::int64_t now) {
  return keep_file_aside(file, "over-caps", now, KeepBy::Copy);
}

HistoryLoad load_history(const std::filesystem::path& path, History& history, std::int64_t now,
                         const DataFileAccess& access) {
  const std::filesystem::path pending_path = pending_history_path(path);
  remove_leftover_parts(path);
  remove_leftover_parts(pending_path);
  HistoryLoad load;
  std::optional<Snapshot> main = read_at_start(path, "starting empty", now, access, load.left_unread);
  std::optional<Snapshot> pending =
      read_at_start(pending_path, "its items are not in the history", now, access, load.pending_unread);
  load.pending_on_disk = pending.has_value();
  if (!main && !pending) return load;

  std::size_t in_file = (main ? main->items.size() : 0) + (pending ? pending->items.size() : 0);
  // The pending file holds what was saved while history.json could not be read: newer.
  Snapshot snapshot = pending ? std::move(*pending) : std::move(*main);
  const bool joined = pending && main;
  std::vector<Item> kept = without_repeated_ids(std::move(snapshot.items));
  std::uint64_t largest = 0;
  for (const Item& item : kept) largest = std::max(largest, item.id);
  std::uint64_t after_largest = 1;
  if (!kept.empty())
    after_largest = largest == std::numeric_limits<std::uint64_t>::max() ? largest : largest + 1;
  history.restore(std::move(kept), std::max(snapshot.next_id, after_largest));
  std::size_t over_caps = 0;
  if (joined) {
    join_older_history(history, std::move(*main), now, &over_caps);
  } else {
    history.expire(now);
    const std::size_t before_trim = history.item_count();
    history.trim();
    over_caps = before_trim - history.item_count();
  }
  if (load.pending_on_disk)
    log_line(path_text(pending_path) + " holds what was saved while " + path_text(path) +
             " could not be read; its items are back in the history");

  if (over_caps != 0) {
    // The limits drop what the file holds beyond them; the whole file is kept first, and
    // until it is, nothing replaces it.
    const std::filesystem::path& source = main || !load.pending_on_disk ? path : pending_path;
    const std::string what = path_text(source) + " holds " + std::to_string(in_file) +
                             " items, more than the count limits keep (" + std::to_string(captured_cap) +
                             " captured, " + std::to_string(pinned_cap) +
                             " pinned): " + std::to_string(over_caps) + " item(s) are dropped";
    if (auto copy = keep_over_caps_copy(source, now)) {
      log_line(what + "; the full file is kept as " + path_text(*copy));
    } else {
      load.over_caps_unkept = true;
      load.left_unread = true;
      log_line(what + "; the full file could not be copied aside (" + copy.error().message +
               "), so it is left as it is and the history is saved as " + path_text(pending_path) +
               " until it can be");
    }
  }
  const std::size_t dropped = in_file - history.item_count() - over_caps;
  if (dropped != 0) log_line(std::to_string(dropped) + " item(s) aged out while the app was closed");
  return load;
}

HistoryFile::HistoryFile(std::filesystem::path path, FileWriter writer)
    : path_(std::move(path)), writer_(std::move(writer)) {}

HistoryFile::HistoryFile(std::filesystem::path path, FileWriter writer, const HistoryLoad& load,
                         DataFileAccess access, const Clock& clock)
    : path_(std::move(path)),
      writer_(std::move(writer)),
      state_(load),
      access_(std::move(access)),
      clock_(&clock) {}

void HistoryFile::set_writer(FileWriter writer) {
  std::lock_guard lock(save_lock_);
  writer_ = std::move(writer);
}

void HistoryFile::retry_unread(Guarded<History>& history, std::int64_t now) {
  auto read = read_history(path_, access_);
  if (read) {
    state_.left_unread = false;
    if (!*read) return;  // gone: the save may write it afresh
    std::size_t over_caps = 0;
    const std::size_t added =
        history.with([&](History& h) { return join_older_history(h, std::move(**read), now, &over_caps); });
    log_line(path_text(path_) + " can be read again; its " + std::to_string(added) +
             " item(s) are back in the history");
    if (over_caps != 0) {
      auto copy = keep_over_caps_copy(path_, now);
      state_.over_caps_unkept = !copy;
      state_.left_unread = !copy;
      log_line(std::to_string(over_caps) + " item(s) beyond the count limits are dropped; " +
               (copy ? "the full file is kept as " + path_text(*copy)
                     : "the full file could not be copied aside (" + copy.error().message +
                           ") and is left as it is"));
    }
    return;
  }
  if (auto kept = access_.keep_aside(path_, now)) {
    state_.left_unread = false;
    log_line(path_text(path_) + " could not be read (" + read.error().message +
             "); the damaged file is kept as " + path_text(*kept));
    return;
  }
  if (!told_pending_) {
    told_pending_ = true;
    log_line(path_text(path_) + " still cannot be read (" + read.error().message +
             ") and is left as it is; " + "the history is saved as " +
             path_text(pending_history_path(path_)) + " until it can be");
  }
}

Status HistoryFile::save(Guarded<History>& history) {
  // Held from the copy to the end of the write: two saves never overlap, and the one
  // that copied later also renames later, so the file ends with the newest state.
  std::lock_guard lock(save_lock_);
  const std::int64_t now = clock_ != nullptr ? clock_->now_ms() : 0;
  if (state_.over_caps_unkept) {
    // The store already holds what the limits keep of the file; only its copy is missing.
    if (auto copy = keep_over_caps_copy(path_, now)) {
      state_.over_caps_unkept = false;
      state_.left_unread = false;
      log_line("the full " + path_text(path_) + " is kept as " + path_text(*copy) +
               "; saves replace it again");
    }
  } else if (state_.left_unread) {
    retry_unread(history, now);
  }
  const bool to_pending = state_.left_unread;
  const std::filesystem::path target = to_pending ? pending_history_path(path_) : path_;
  Snapshot copy = history.with([](const History& h) { return h.snapshot(); });
  Status written = Error{"no writer"};
  if (to_pending && state_.pending_unread) {
    written = Error{"neither " + path_text(path_) + " nor " + path_text(target) +
                    " can be read, so neither is replaced"};
  } else {
    try {
      const std::string bytes = encode_history(copy);
      written = writer_ ? writer_(target, bytes) : Status(Error{"no writer"});
    } catch (const std::exception& e) {
      written = Error{e.what()};
    }
  }
  failure_.with([&](std::optional<Error>& failure) {
    if (written)
      failure.reset();
    else
      failure = written.error();
  });
  if (!written) {
    log_line("could not save history: " + written.error().message);
    return written;
  }
  if (to_pending) {
    state_.pending_on_disk = true;
  } else if (state_.pending_on_disk) {
    // Its items are in the file just written.
    std::error_code ec;
    std::filesystem::remove(pending_history_path(path_), ec);
    state_.pending_on_disk = static_cast<bool>(ec);
  }
  return written;
}

}  // namespace larkspan
