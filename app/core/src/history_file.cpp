#include "larkspan/history_file.h"

#include <charconv>
#include <fstream>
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

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot open"};
  std::string bytes;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return Error{"cannot read"};
  return bytes;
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

void load_history(const std::filesystem::path& path, History& history, std::int64_t now) {
  remove_leftover_parts(path);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A file whose metadata cannot be read counts as missing: no line, an empty history.
  if (ec || !std::filesystem::exists(status)) return;
  Result<Snapshot> snapshot = Error{"not a regular file"};
  // Only a plain file is read: a pipe or a device in its place would block the start or
  // never end.
  if (std::filesystem::is_regular_file(status)) {
    try {
      if (auto bytes = read_whole_file(path)) snapshot = decode_history(*bytes);
    } catch (const std::exception& e) {  // a file too large for memory
      snapshot = Error{e.what()};
    }
  }
  if (!snapshot) {
    // The first save would replace the file: the user's items stay in the kept copy.
    auto kept = keep_damaged_file(path, now);
    log_line(path_text(path) + " could not be read; starting empty; " +
             (kept ? "the damaged file is kept as " + path_text(*kept)
                   : "it could not be kept aside (" + kept.error().message + ")"));
    return;
  }

  const std::size_t in_file = snapshot->items.size();
  std::vector<Item> kept;
  kept.reserve(in_file);
  std::unordered_set<std::uint64_t> seen;
  std::uint64_t largest = 0;
  bool any = false;
  for (Item& item : snapshot->items) {
    if (!seen.insert(item.id).second) continue;  // the first occurrence wins
    largest = any ? std::max(largest, item.id) : item.id;
    any = true;
    kept.push_back(std::move(item));
  }
  std::uint64_t after_largest = 1;
  if (any) after_largest = largest == std::numeric_limits<std::uint64_t>::max() ? largest : largest + 1;
  history.restore(std::move(kept), std::max(snapshot->next_id, after_largest));
  history.expire(now);
  history.trim();

  const std::size_t dropped = in_file - history.item_count();
  if (dropped != 0) log_line(std::to_string(dropped) + " item(s) aged out while the app was closed");
}

HistoryFile::HistoryFile(std::filesystem::path path, FileWriter writer)
    : path_(std::move(path)), writer_(std::move(writer)) {}

void HistoryFile::set_writer(FileWriter writer) {
  std::lock_guard lock(save_lock_);
  writer_ = std::move(writer);
}

Status HistoryFile::save(const Guarded<History>& history) {
  // Held from the copy to the end of the write: two saves never overlap, and the one
  // that copied later also renames later, so the file ends with the newest state.
  std::lock_guard lock(save_lock_);
  Snapshot copy = history.with([](const History& h) { return h.snapshot(); });
  Status written = Error{"no writer"};
  try {
    const std::string bytes = encode_history(copy);
    written = writer_ ? writer_(path_, bytes) : Status(Error{"no writer"});
  } catch (const std::exception& e) {
    written = Error{e.what()};
  }
  if (!written) log_line("could not save history: " + written.error().message);
  return written;
}

}  // namespace larkspan
