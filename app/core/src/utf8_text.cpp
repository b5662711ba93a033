#include "utf8_text.h"

namespace larkspan::utf8 {

Decoded decode_at(std::string_view s, std::size_t i) {
  constexpr Decoded invalid{1, 0xFFFFFFFFu};
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, b0};
  std::size_t len;
  std::uint32_t cp;
  std::uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  if (i + len > s.size()) return invalid;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return invalid;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
  return {len, cp};
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const Decoded d = decode_at(s, begin);
    if (!is_white_space(d.cp)) break;
    begin += d.length;
  }
  // Walk forward remembering where the last non-space character ends, so that the end is
  // found with the same decoding as the start (no backward guessing at sequence starts).
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    const Decoded d = decode_at(s, i);
    i += d.length;
    if (!is_white_space(d.cp)) end = i;
  }
  return s.substr(begin, end - begin);
}

std::string_view first_code_points(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) i += decode_at(s, i).length;
  return s.substr(0, i);
}

}  // namespace larkspan::utf8
