#pragma once
// Small UTF-8 helpers shared by the settings, site-tool and update sources: Unicode
// white space at the ends of a text, and counting or cutting by code points. Bytes that
// are not valid UTF-8 are treated as ordinary, non-space characters one byte long.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace larkspan::utf8 {

// Length of the sequence starting at s[i] and its code point; an invalid lead or
// truncated sequence counts as one byte with no code point (returns cp = 0xFFFFFFFF).
struct Decoded {
  std::size_t length;
  std::uint32_t cp;
};
Decoded decode_at(std::string_view s, std::size_t i);

// The Unicode White_Space property.
bool is_white_space(std::uint32_t cp);

// The text without leading and trailing white space.
std::string_view trim(std::string_view s);

// The first `n` code points of the text (all of it when shorter).
std::string_view first_code_points(std::string_view s, std::size_t n);

}  // namespace larkspan::utf8
