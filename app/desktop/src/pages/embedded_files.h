#pragma once
// Files built into the program (see cmake/embed_files.cmake): the pages of both windows,
// and on Linux the application icon. Each backend compiles the generated sources it needs.
#include <cstddef>
#include <span>
#include <string_view>

namespace larkspan::pages {

struct EmbeddedFile {
  const char* name;  // path relative to its folder, "/" separated
  const unsigned char* data;
  std::size_t size;
};

// The pages of both windows: every file of ui/.
std::span<const EmbeddedFile> ui_files();
// The application icon (larkspan.svg), on Linux.
std::span<const EmbeddedFile> icon_files();

inline const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view name) {
  for (const auto& f : files) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

}  // namespace larkspan::pages
