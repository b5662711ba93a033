#pragma once
// What the fuzz targets share: a property check that stops the run with the input saved
// (libFuzzer writes the crashing input out when the process aborts), and a way to cut one
// input into two texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace larkspan::fuzz {

inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input split at its first NUL byte: (before, after). Without one, the second text is
// empty.
inline std::pair<std::string_view, std::string_view> split_pair(std::string_view input) {
  auto cut = input.find('\0');
  if (cut == std::string_view::npos) return {input, {}};
  return {input.substr(0, cut), input.substr(cut + 1)};
}

}  // namespace larkspan::fuzz
