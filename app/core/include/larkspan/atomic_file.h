#pragma once
// Durable whole-file replacement, used by history.json and settings.json: the bytes go
// to a temporary file beside the target ("history.json" -> "history.json.part"), are
// flushed to the disk, and the temporary file is renamed over the target. The target is
// never opened for writing, so it always holds the previous or the new complete content.
#include <filesystem>
#include <functional>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan {

// The temporary path of a save: the target's extension replaced by "json.part".
inline std::filesystem::path part_path(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part.replace_extension("json.part");
  return part;
}

// The system's implementation. Its body is the only platform-specific part and lives in
// app/os/ (one file per system), chosen when linking.
Status write_atomically(const std::filesystem::path& path, std::string_view bytes);

// What the files are written through. Normally write_atomically; the simulator and tests
// pass one that fails like a full disk.
using FileWriter = std::function<Status(const std::filesystem::path&, std::string_view)>;

}  // namespace larkspan
