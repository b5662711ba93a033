#pragma once
// Durable whole-file replacement, used by history.json and settings.json: the bytes go
// to a new temporary file beside the target ("history.json" -> "history.json.part-..."),
// are flushed to the disk, and the temporary file is renamed over the target. The target
// is never opened for writing, so it always holds the previous or the new complete
// content. The temporary file is created afresh under a name of its own, never through
// whatever (a link, an old file with wider permissions) already has that name.
#include <filesystem>
#include <functional>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan {

// The stem of a save's temporary file: the target's extension replaced by "json.part".
// Each save adds a suffix of its own ("history.json.part-<process>-<n>").
inline std::filesystem::path part_path(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part.replace_extension("json.part");
  return part;
}

// Removes the temporary files a killed save left beside `target` (every name that begins
// with part_path(target)'s). Called at start, while no save can be running.
void remove_leftover_parts(const std::filesystem::path& target);

// The system's implementation. Its body is the only platform-specific part and lives in
// app/os/ (one file per system), chosen when linking.
Status write_atomically(const std::filesystem::path& path, std::string_view bytes);

// What the files are written through. Normally write_atomically; the simulator and tests
// pass one that fails like a full disk.
using FileWriter = std::function<Status(const std::filesystem::path&, std::string_view)>;

}  // namespace larkspan
