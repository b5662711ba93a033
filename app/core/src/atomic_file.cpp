#include "larkspan/atomic_file.h"

#include <string>
#include <system_error>
#include <vector>

namespace larkspan {

void remove_leftover_parts(const std::filesystem::path& target) {
  const auto stem = part_path(target).filename().native();
  std::error_code ec;
  std::vector<std::filesystem::path> leftovers;
  for (std::filesystem::directory_iterator it(target.parent_path().empty() ? "." : target.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const auto& name = it->path().filename().native();
    if (name.compare(0, stem.size(), stem) == 0) leftovers.push_back(it->path());
  }
  // Never a folder: only the files (or links) a save could have left.
  for (const auto& path : leftovers) {
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
      std::filesystem::remove(path, ec);
  }
}

}  // namespace larkspan
