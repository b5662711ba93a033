#pragma once
// Files built into the program (see embed_files.cmake).
#include <cstddef>
#include <span>
#include <string_view>

namespace larkspan::linux_backend {

struct EmbeddedFile {
  const char* name;  // path relative to its folder, "/" separated
  const unsigned char* data;
  std::size_t size;
};

// The pages of both windows: every file of ui/.
std::span<const EmbeddedFile> ui_files();
// The application icon (larkspan.svg).
std::span<const EmbeddedFile> icon_files();

inline const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files, std::string_view name) {
  for (const auto& f : files) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

}  // namespace larkspan::linux_backend
