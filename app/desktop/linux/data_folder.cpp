#include "data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "larkspan/build_config.h"

namespace larkspan::linux_backend {
namespace fs = std::filesystem;

namespace {

// The XDG rule: a variable that is unset, empty or relative is ignored.
std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

Result<fs::path> data_folder() {
  if (auto data = absolute_env("XDG_DATA_HOME")) return *data / build::app_id;
  if (auto home = home_dir()) return *home / ".local" / "share" / build::app_id;
  return Error{"neither XDG_DATA_HOME nor the home folder is known"};
}

std::optional<fs::path> config_home() {
  if (auto config = absolute_env("XDG_CONFIG_HOME")) return config;
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

std::optional<fs::path> runtime_dir() { return absolute_env("XDG_RUNTIME_DIR"); }

Result<fs::path> private_folder(const fs::path& folder) {
  // Missing parents are made private too: they are the user's own data folders.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(folder, ec)) && folder.has_parent_path() &&
      folder.parent_path() != folder) {
    if (auto parent = fs::symlink_status(folder.parent_path(), ec); !fs::exists(parent)) {
      if (auto made = private_folder(folder.parent_path()); !made) return made.error();
    }
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Error{"cannot create " + folder.string()};
  // Someone else's folder of that name would let them answer in our place: it must be
  // ours and closed to others.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    return Error{folder.string() + " is not a private folder of this user"};
  }
  return folder;
}

Result<fs::path> session_folder() {
  if (auto runtime = runtime_dir()) return *runtime;
  // Not a name under /tmp, where another user could create it first: a folder inside
  // the user's own data folder.
  auto data = data_folder();
  if (!data) return data.error();
  return private_folder(*data / "run");
}

}  // namespace larkspan::linux_backend
