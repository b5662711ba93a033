#pragma once
// A data file that exists but cannot be read is never written over: before the program
// replaces it, it is moved aside under a name that says so and when, and such copies
// are never deleted by the program.
#include <cstdint>
#include <filesystem>
#include <string>

#include "larkspan/result.h"

namespace larkspan {

// "20261216T1312": the UTC minute of `now_ms` (milliseconds since 1970), as it appears
// in the name of a kept copy.
std::string damaged_stamp(std::int64_t now_ms);

// Renames `file` to "<file>.damaged-<stamp>" beside it ("-2", "-3"... appended when that
// name is taken, so an earlier copy is never replaced). Returns the kept copy's path.
Result<std::filesystem::path> keep_damaged_file(const std::filesystem::path& file, std::int64_t now_ms);

// The path as UTF-8, for "clip: " lines (a narrow string() may not hold every name on
// Windows).
std::string path_text(const std::filesystem::path& path);

}  // namespace larkspan
