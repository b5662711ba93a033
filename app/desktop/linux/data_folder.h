#pragma once
// The XDG base directories the program uses: where its data lives, where the desktop
// looks for autostart entries, and where a per-session socket may go.
#include <filesystem>
#include <optional>

#include "larkspan/result.h"

namespace larkspan::linux_backend {

// $XDG_DATA_HOME (when set to an absolute path) or ~/.local/share, joined with the
// application identifier. It need not exist yet.
Result<std::filesystem::path> data_folder();

// $XDG_CONFIG_HOME (when absolute) or ~/.config.
std::optional<std::filesystem::path> config_home();

// $XDG_RUNTIME_DIR when absolute; nothing otherwise.
std::optional<std::filesystem::path> runtime_dir();

// A folder for this session's sockets and files: $XDG_RUNTIME_DIR, or else the folder
// "run" inside the data folder, created private (0700) and checked to belong to this
// user and be closed to others.
Result<std::filesystem::path> session_folder();

// Creates `folder` (and missing parents) with mode 0700 and checks that it is a folder
// of this user closed to others; an existing folder that is not is refused.
Result<std::filesystem::path> private_folder(const std::filesystem::path& folder);

// The user's home folder: $HOME, or the password database's entry.
std::optional<std::filesystem::path> home_dir();

}  // namespace larkspan::linux_backend
