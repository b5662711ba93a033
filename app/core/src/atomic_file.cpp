#include "larkspan/atomic_file.h"

#include <string>
#include <system_error>
#include <vector>

namespace larkspan {

void remove_leftover_parts(const std::filesystem::path& target) {
  const std::filesystem::path part = part_path(target);
  const std::filesystem::path::string_type stem = part.filename().native();
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  std::vector<std::filesystem::path> leftovers;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path::string_type name = it->path().filename().native();
    if (name.compare(0, stem.size(), stem) == 0) leftovers.push_back(it->path());
  }
  // Never a folder: only the files (or links) a save could have left.
  for (const auto& path : leftovers) {
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
      std::filesystem::remove(path, ec);
  }
}

}  // namespace larkspan
