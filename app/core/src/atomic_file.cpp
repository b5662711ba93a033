#include "larkspan/atomic_file.h"

namespace larkspan {

std::filesystem::path part_path(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part.replace_extension("json.part");
  return part;
}

}  // namespace larkspan
