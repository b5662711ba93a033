// Lists of two-factor recovery (backup) codes, as the services hand them out to be
// saved: one or two codes a line, perhaps numbered, under a heading and over a few
// lines of advice. A code is 8 to 16 letters and digits with a digit among them, in
// up to three groups joined by one "-" or " " ("3f9a1-c07b2", "1234 5678"); one group
// of letters and digits must not be hexadecimal only, since lists of short hashes are
// not codes. The codes of one list all have one shape.
#include <cstddef>
#include <string_view>

#include "secret_scan.h"

namespace larkspan::secret_scan {
namespace {

struct Shape {
  unsigned char groups[3] = {0, 0, 0};
  char separator = 0;
  bool operator==(const Shape&) const = default;
};

// A list item's number or bullet at the start: "1. ", "10) ", "- ", "* ", "• ".
std::string_view without_marker(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i > 0 && i < s.size() && (s[i] == '.' || s[i] == ')')) {
    ++i;
  } else if (s.starts_with("- ") || s.starts_with("* ")) {
    i = 1;
  } else if (s.starts_with("\u2022")) {
    i = std::string_view("\u2022").size();
  } else {
    i = 0;
  }
  while (i < s.size() && is_white_space_byte(s[i])) ++i;
  return s.substr(i);
}

// The shape of one code, or nothing.
bool code_shape(std::string_view code, Shape& shape) {
  shape = {};
  std::size_t groups = 0, length = 0, total = 0;
  bool digit = false, lower = false, upper = false, beyond_hex = false;
  for (std::size_t i = 0; i <= code.size(); ++i) {
    const char c = i < code.size() ? code[i] : '\0';
    if (is_ascii_alnum(c)) {
      ++length;
      digit = digit || is_digit(c);
      lower = lower || is_lower(c);
      upper = upper || is_upper(c);
      beyond_hex = beyond_hex || (!is_digit(c) && ascii_lower(c) > 'f');
      continue;
    }
    if (length < 3 || groups == 3) return false;
    shape.groups[groups++] = static_cast<unsigned char>(length);
    total += length;
    length = 0;
    if (i == code.size()) break;
    if ((c != '-' && c != ' ') || (shape.separator != 0 && c != shape.separator)) return false;
    shape.separator = c;
  }
  if (total < 8 || total > 16 || !digit || (lower && upper)) return false;
  if (groups == 1 && (lower || upper) && !beyond_hex) return false;
  return true;
}

}  // namespace

bool has_recovery_codes(std::string_view text) {
  constexpr std::size_t most_codes_per_line = 4;
  Shape list_shape;
  std::size_t codes = 0, distinct = 0, other_lines = 0;
  std::string_view previous;
  each_line(text, [&](std::string_view line, std::size_t) -> std::optional<SecretKind> {
    while (!line.empty() && is_white_space_byte(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_white_space_byte(line.back())) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    // A code has eight characters at least; four codes with their numbers and the
    // space between them fit in 128.
    constexpr std::size_t shortest_code_line = 8;
    constexpr std::size_t longest_code_line = 128;
    if (line.size() < shortest_code_line || line.size() > longest_code_line) {
      ++other_lines;
      return std::nullopt;
    }
    // Columns are apart by two spaces or more, or a tab.
    std::string_view found[most_codes_per_line];
    std::size_t count = 0;
    bool all_codes = true;
    std::size_t i = 0;
    while (i < line.size() && all_codes) {
      std::size_t end = i;
      while (end < line.size() && line[end] != '\t' &&
             !(line[end] == ' ' && end + 1 < line.size() && is_white_space_byte(line[end + 1])))
        ++end;
      const std::string_view column = without_marker(line.substr(i, end - i));
      Shape shape;
      if (count == most_codes_per_line || !code_shape(column, shape) ||
          (codes + count > 0 && !(shape == list_shape))) {
        all_codes = false;
      } else {
        found[count++] = column;
        if (codes == 0 && count == 1) list_shape = shape;
      }
      while (end < line.size() && is_white_space_byte(line[end])) ++end;
      i = end;
    }
    if (!all_codes || count == 0) {
      ++other_lines;
      return std::nullopt;
    }
    for (std::size_t k = 0; k < count; ++k) {
      distinct += found[k] != previous;
      previous = found[k];
    }
    codes += count;
    return std::nullopt;
  });
  if (distinct >= 8 && codes >= 2 * other_lines) return true;
  // Fewer codes make a list under a heading that says what they are.
  if (distinct < 5 || codes < other_lines) return false;
  return find_any_case(text, "recovery", 0) != std::string_view::npos ||
         find_any_case(text, "backup", 0) != std::string_view::npos;
}

}  // namespace larkspan::secret_scan
