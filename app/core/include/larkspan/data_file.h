#pragma once
// How the program reaches its data files besides writing them: reading one whole, and
// moving a damaged one aside. Both go through DataFileAccess so that the simulator and
// the tests can make them fail the way a file another program holds open fails.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "larkspan/damaged_file.h"
#include "larkspan/result.h"

namespace larkspan {

// The bytes of the file at `path`; nothing when there is no file there; an error when
// there is one that cannot be read (no permission, held open by another program, a
// symbolic link, a folder or a device in its place).
Result<std::optional<std::string>> read_data_file(const std::filesystem::path& path);

using FileReader = std::function<Result<std::optional<std::string>>(const std::filesystem::path&)>;
using FileKeeper = std::function<Result<std::filesystem::path>(const std::filesystem::path&, std::int64_t)>;

struct DataFileAccess {
  FileReader read = read_data_file;
  FileKeeper keep_aside = keep_damaged_file;
};

}  // namespace larkspan
