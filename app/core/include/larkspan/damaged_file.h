#pragma once
// A data file that exists but cannot be read is never written over: before the program
// replaces it, it is moved aside under a name that says so and when, and such copies
// are never deleted by the program.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan {

// "20261216T1312": the UTC minute of `now_ms` (milliseconds since 1970), as it appears
// in the name of a kept copy.
std::string damaged_stamp(std::int64_t now_ms);

// How a file is kept aside: moved (it must not be read or replaced where it is) or
// copied (it stays in use, and its copy keeps what the program is about to drop).
enum class KeepBy { Move, Copy };

// Keeps `file` as "<file>.<label>-<stamp>" beside it ("-2", "-3"... appended when that
// name is taken, so an earlier copy is never replaced). Returns the kept copy's path. A
// symbolic link is never moved or copied: it stays where it is, as does what it names.
Result<std::filesystem::path> keep_file_aside(const std::filesystem::path& file, std::string_view label,
                                              std::int64_t now_ms, KeepBy how);

// keep_file_aside(file, "damaged", now_ms, KeepBy::Move).
Result<std::filesystem::path> keep_damaged_file(const std::filesystem::path& file, std::int64_t now_ms);

// True when `path` itself is a symbolic link (whether or not what it names exists).
bool is_symbolic_link(const std::filesystem::path& path);

// The path as UTF-8, for "clip: " lines (a narrow string() may not hold every name on
// Windows).
std::string path_text(const std::filesystem::path& path);

}  // namespace larkspan
