#include "larkspan/content.h"

#include <algorithm>

#include "larkspan/unicode.h"

namespace larkspan {
namespace {

using nlohmann::ordered_json;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  return true;
}

// Decodes the code point at text[i] (valid UTF-8 assumed; a stray byte is taken as
// itself) and returns its length.
std::size_t code_point_at(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (b >= 0x80 && b < 0xC0) n = 1;
  if (i + n > text.size()) n = 1;
  if (n == 1) {
    cp = b;
    return 1;
  }
  cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return n;
}

// Whether the text holds a White_Space character (or, with `controls`, a C0/C1 control
// or DEL).
bool has_space_or_control(std::string_view text, bool controls) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    i += code_point_at(text, i, cp);
    if (is_white_space(cp)) return true;
    if (controls && (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F))) return true;
  }
  return false;
}

ordered_json colors_json(const std::optional<std::vector<std::string>>& colors) {
  ordered_json array = ordered_json::array();
  if (colors)
    for (const std::string& c : *colors) array.push_back(c);
  return array;
}

}  // namespace

std::string_view content_kind_name(ContentKind kind) {
  switch (kind) {
    case ContentKind::Link:
      return "link";
    case ContentKind::Email:
      return "email";
    case ContentKind::Colors:
      return "colors";
    case ContentKind::Text:
      break;
  }
  return "text";
}

std::optional<std::vector<std::string>> parse_colors(std::string_view text) {
  std::vector<std::string> colors;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    const std::size_t n = code_point_at(text, i, cp);
    if (cp == ',' || cp == ';' || is_white_space(cp)) {
      i += n;
      continue;
    }
    // A piece: "#" and 3 or 6 hex digits, up to the next separator.
    if (cp != '#') return std::nullopt;
    std::size_t j = i + 1;
    while (j < text.size() && is_hex(text[j])) ++j;
    const std::size_t digits = j - i - 1;
    if (j < text.size()) {
      char32_t next;
      code_point_at(text, j, next);
      if (next != ',' && next != ';' && !is_white_space(next)) return std::nullopt;
    }
    if (digits != 3 && digits != 6) return std::nullopt;
    if (colors.size() == max_colors) return std::nullopt;
    std::string color;
    for (std::size_t k = i + 1; k < j; ++k) {
      color.push_back(ascii_lower(text[k]));
      if (digits == 3) color.push_back(ascii_lower(text[k]));
    }
    colors.push_back(std::move(color));
    i = j;
  }
  if (colors.empty()) return std::nullopt;
  return colors;
}

bool is_email(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.size() >= 255 || has_space_or_control(t, false)) return false;
  const std::size_t at = t.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view domain = t.substr(at + 1);
  return !domain.empty() && domain.find('@') == std::string_view::npos &&
         domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

std::optional<std::string> normalize_link(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty() || t.size() > 2000 || has_space_or_control(t, true)) return std::nullopt;
  std::string_view scheme;
  std::string_view rest;
  if (starts_with_ascii_ci(t, "https://")) {
    scheme = "https://";
    rest = t.substr(8);
  } else if (starts_with_ascii_ci(t, "http://")) {
    scheme = "http://";
    rest = t.substr(7);
  } else if (t.find("://") != std::string_view::npos || starts_with_ascii_ci(t, "mailto:")) {
    return std::nullopt;
  } else {
    scheme = "https://";
    rest = t;
  }
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty() || host.find('.') == std::string_view::npos) return std::nullopt;
  for (char c : host)
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '-' && c != '.' && c != ':') return std::nullopt;
  const std::string_view name = host.substr(0, host.find(':'));
  const std::size_t dot = name.rfind('.');
  const std::string_view label = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (label.size() < 2) return std::nullopt;
  for (char c : label)
    if (!is_ascii_letter(c)) return std::nullopt;
  return std::string(scheme).append(rest);
}

ContentKind classify_content(std::string_view text) {
  if (parse_colors(text)) return ContentKind::Colors;
  if (is_email(text)) return ContentKind::Email;
  if (normalize_link(text)) return ContentKind::Link;
  return ContentKind::Text;
}

std::string preview(std::string_view text, std::size_t max) {
  const std::string_view t = trim(text);
  std::string out;
  out.reserve(std::min(t.size(), max * 4 + 3));
  auto line_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t chars = 0;
  std::size_t keep = 0;  // bytes of the first max - 1 characters
  bool cut = false;
  // Counts the character that starts at out.size() + offset; false once `max` are in.
  auto count_one = [&](std::size_t offset) {
    if (chars == max) return false;
    if (chars + 1 == max) keep = out.size() + offset;
    ++chars;
    return true;
  };
  for (std::size_t i = 0; i < t.size() && !cut;) {
    if (line_space(t[i])) {
      // A run of spaces, tabs and line breaks becomes one space.
      if (!count_one(0)) {
        cut = true;
        break;
      }
      out.push_back(' ');
      while (i < t.size() && line_space(t[i])) ++i;
      continue;
    }
    // A run of anything else is copied in one go.
    std::size_t j = i;
    for (; j < t.size() && !line_space(t[j]); ++j) {
      if ((static_cast<unsigned char>(t[j]) & 0xC0) == 0x80) continue;  // continuation byte
      if (!count_one(j - i)) {
        cut = true;
        break;
      }
    }
    out.append(t.data() + i, j - i);
    i = j;
  }
  if (cut) {
    out.resize(max == 0 ? 0 : keep);
    if (max > 0) out.append("\u2026");
  }
  // The rows are JSON: never hand on a broken sequence.
  return is_valid_utf8(out) ? out : to_valid_utf8(out);
}

std::size_t line_count(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty()) return 0;
  return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')) + 1;
}

std::string peek_text(std::string_view text, std::size_t max_bytes, std::size_t max_lines) {
  std::string_view t = trim(text);
  std::size_t end = 0;
  for (std::size_t lines = 0; end < t.size() && lines < max_lines; ++lines) {
    const std::size_t nl = t.find('\n', end);
    end = nl == std::string_view::npos ? t.size() : nl + 1;
  }
  t = t.substr(0, end);
  if (t.size() > max_bytes) {
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    t = t.substr(0, cut);
  }
  // A line break left at the end of a cut says nothing.
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
  return to_valid_utf8(t);
}

namespace {

struct Looks {
  ContentKind kind;
  std::optional<std::vector<std::string>> colors;
};

Looks looks_of(std::string_view text) {
  auto colors = parse_colors(text);
  if (colors) return {ContentKind::Colors, std::move(colors)};
  return {classify_content(text), std::nullopt};
}

}  // namespace

nlohmann::ordered_json list_row(const Item& item) {
  Looks looks = looks_of(item.text);
  ordered_json row = ordered_json::object();
  auto& members = row.get_ref<ordered_json::object_t&>();
  members.reserve(7);
  members.emplace("id", item.id);
  members.emplace("preview", preview(item.text, list_preview_chars));
  members.emplace("at", item.at);
  members.emplace("kind", kind_name(item.kind));
  members.emplace("content", content_kind_name(looks.kind));
  members.emplace("colors", colors_json(looks.colors));
  members.emplace("lines", line_count(item.text));
  return row;
}

nlohmann::ordered_json bubble_item(const Item& item) {
  Looks looks = looks_of(item.text);
  ordered_json row = ordered_json::object();
  auto& members = row.get_ref<ordered_json::object_t&>();
  members.reserve(5);
  members.emplace("id", item.id);
  members.emplace("preview", preview(item.text, bubble_preview_chars));
  members.emplace("content", content_kind_name(looks.kind));
  members.emplace("colors", colors_json(looks.colors));
  members.emplace("pinned", item.kind == Kind::Pinned);
  return row;
}

namespace {

// An item matches when its lower-cased text holds the trimmed, lower-cased query, or
// when it holds every word of the query in any order, accents ignored on both sides
// ("cafe" finds "Café", "lazy quick" finds "the quick brown fox … lazy dog").
class QueryMatcher {
 public:
  explicit QueryMatcher(std::string_view query) : whole_(trim(query)) {
    const std::string folded = fold_for_search(trim(query));
    std::vector<std::string> words;
    for (std::size_t i = 0; i < folded.size();) {
      std::size_t j = i;
      char32_t cp = 0;
      std::size_t n = 0;
      while (j < folded.size() && !is_white_space((n = code_point_at(folded, j, cp), cp))) j += n;
      if (j > i) words.emplace_back(folded, i, j - i);
      i = j < folded.size() ? j + n : j;
    }
    // Each word once, the longest first: it is the likeliest to be missing, and one
    // missing word ends the search of an item.
    std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
      return a.size() > b.size() || (a.size() == b.size() && a < b);
    });
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (const std::string& w : words) words_.emplace_back(w);
    // One word that is the query itself: its raw search is the whole query's.
    raw_tried_ = words_.size() == 1 && words_.front().needle() == whole_.needle();
  }

  bool matches(std::string_view text) const {
    if (whole_.matches(text)) return true;
    if (words_.empty()) return false;
    for (const FoldedMatcher& word : words_)
      if (!word.matches(text, raw_tried_)) return false;
    return true;
  }

 private:
  LowerMatcher whole_;
  std::vector<FoldedMatcher> words_;
  bool raw_tried_ = false;
};

template <class Items>
ordered_json rows_matching(const Items& items, std::string_view query) {
  const QueryMatcher matcher(query);
  ordered_json rows = ordered_json::array();
  rows.get_ref<ordered_json::array_t&>().reserve(items.size());
  for (const Item& item : items)
    if (matcher.matches(item.text)) rows.push_back(list_row(item));
  return rows;
}

}  // namespace

nlohmann::ordered_json list_rows(Guarded<History>& history, std::string_view query, std::int64_t now) {
  const std::vector<Item> items = history.with([&](History& h) {
    h.expire(now);
    return std::vector<Item>(h.items().begin(), h.items().end());
  });
  return rows_matching(items, query);
}

nlohmann::ordered_json list_rows(History& history, std::string_view query, std::int64_t now) {
  history.expire(now);
  return rows_matching(history.items(), query);
}

}  // namespace larkspan
