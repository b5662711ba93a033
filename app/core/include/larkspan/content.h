#pragma once
// What the windows see of an item: a one-line preview and what the text looks like
// (link, e-mail address, colour list or plain text). Everything is computed on demand
// from the text; nothing is stored or cached.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "larkspan/guarded.h"
#include "larkspan/store.h"

namespace larkspan {

enum class ContentKind { Link, Email, Colors, Text };

// "link", "email", "colors" or "text".
std::string_view content_kind_name(ContentKind kind);

inline constexpr std::size_t list_preview_chars = 68;
inline constexpr std::size_t bubble_preview_chars = 34;
inline constexpr std::size_t max_colors = 8;

ContentKind classify_content(std::string_view text);

// Up to eight colours as six lowercase hex digits each, in text order; nothing when the
// text is not made only of "#rgb"/"#rrggbb" pieces separated by white space, "," or ";".
std::optional<std::vector<std::string>> parse_colors(std::string_view text);

// The https/http address a text stands for, or nothing when it is not a link.
std::optional<std::string> normalize_link(std::string_view text);

bool is_email(std::string_view text);

// The trimmed text on one line, runs of spaces collapsed, cut to at most `max` code
// points with a trailing "…".
std::string preview(std::string_view text, std::size_t max);

// The number of lines of the trimmed text (0 for a blank one): what a row says of a
// multi-line item.
std::size_t line_count(std::string_view text);

// The trimmed text as the preview area shows it: its first `max_lines` lines, cut to at
// most `max_bytes` bytes on a character boundary, as valid UTF-8.
std::string peek_text(std::string_view text, std::size_t max_bytes, std::size_t max_lines);

// {"id","preview","at","kind","content","colors","lines"} in that order.
nlohmann::ordered_json list_row(const Item& item);

// The body of clip_list: expires items (neither saved nor announced), then the rows of
// every item whose lower-cased text contains the trimmed, lower-cased query, or that
// holds every word of the query in any order with accents ignored, in store order. The lock is held only to
// expire and to copy the items (their texts are shared, not copied); the search and the rows are made after
// it is released, so a long search never holds up a capture.
nlohmann::ordered_json list_rows(Guarded<History>& history, std::string_view query, std::int64_t now);
// The same on a store the caller holds.
nlohmann::ordered_json list_rows(History& history, std::string_view query, std::int64_t now);

// {"id","preview","content","colors","pinned"} in that order.
nlohmann::ordered_json bubble_item(const Item& item);

}  // namespace larkspan
