#include "data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>
#include <system_error>
#include <vector>

#include "larkspan/build_config.h"
#include "larkspan/damaged_file.h"
#include "larkspan/diagnostics.h"
#include "system_error.h"
#include "text.h"

namespace larkspan::win32 {
namespace {

Result<std::filesystem::path> known_folder(const KNOWNFOLDERID& id, const char* what) {
  wchar_t* folder = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(id, 0, nullptr, &folder);
  if (FAILED(hr) || folder == nullptr) {
    if (folder != nullptr) ::CoTaskMemFree(folder);
    return Error{std::string("the ") + what +
                 " application-data folder is unknown: " + system_message(static_cast<DWORD>(hr))};
  }
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path / widen(build::app_id);
}

}  // namespace

Result<std::filesystem::path> local_data_folder() { return known_folder(FOLDERID_LocalAppData, "local"); }

Result<std::filesystem::path> roaming_data_folder() {
  return known_folder(FOLDERID_RoamingAppData, "roaming");
}

namespace {

// The first free name among "<file>.older-<stamp>", "-2", "-3"... beside `file`.
std::optional<std::filesystem::path> older_name(const std::filesystem::path& file, std::int64_t now_ms) {
  const std::wstring base = file.native() + L".older-" + widen(damaged_stamp(now_ms));
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path name = base + (n > 1 ? L"-" + std::to_wstring(n) : L"");
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(name, ec))) return name;
  }
  return std::nullopt;
}

// One move, which may cross volumes (a redirected roaming folder): then a copy and a
// delete. Never replaces what is at `to`.
Status move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) return {};
  return Error{"cannot move " + path_text(from) + ": " + system_message(::GetLastError())};
}

// Moves `from` (a file of the roaming folder) to `to`, keeping the older of the two aside
// when `to` is taken.
Status move_one(const std::filesystem::path& from, const std::filesystem::path& to, std::int64_t now_ms) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return move_file(from, to);
  const auto roaming_time = std::filesystem::last_write_time(from, ec);
  if (ec) return Error{"cannot read the time of " + path_text(from) + ": " + ec.message()};
  const auto local_time = std::filesystem::last_write_time(to, ec);
  if (ec) return Error{"cannot read the time of " + path_text(to) + ": " + ec.message()};
  // The same time counts as the local file being the newer: it is the one in use.
  const bool roaming_older = roaming_time <= local_time;
  auto aside = older_name(to, now_ms);
  if (!aside) return Error{"every name to keep " + path_text(from) + " aside is taken"};
  if (roaming_older) {
    if (Status moved = move_file(from, *aside); !moved) return moved;
  } else {
    // The local file is the older: it steps aside in its folder, then the newer moves in.
    if (Status moved = move_file(to, *aside); !moved) return moved;
    if (Status moved = move_file(from, to); !moved) return moved;
  }
  log_line(path_text(from) + " and " + path_text(to) + " both existed; the older (" +
           (roaming_older ? "the roaming" : "the local") + " one) is kept as " + path_text(*aside));
  return {};
}

void move_folder(const std::filesystem::path& from, const std::filesystem::path& to, std::int64_t now_ms) {
  std::error_code ec;
  std::filesystem::create_directories(to, ec);
  if (ec) {
    log_line("the files in " + path_text(from) + " could not be moved: cannot create " + path_text(to) +
             " (" + ec.message() + ")");
    return;
  }
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(it->path());
  if (ec) {
    log_line("the files in " + path_text(from) + " could not be listed (" + ec.message() + ")");
    return;
  }
  for (const auto& entry : entries) {
    const auto target = to / entry.filename();
    std::error_code kind;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(entry, kind))) {
      move_folder(entry, target, now_ms);
    } else if (Status moved = move_one(entry, target, now_ms); !moved) {
      log_line("an earlier version's file stays where it is until a later start (" + moved.error().message +
               ")");
    }
  }
  std::filesystem::remove(from, ec);  // only when empty; what is left moves at a later start
}

}  // namespace

void move_earlier_data(const std::filesystem::path& from, const std::filesystem::path& to,
                       std::int64_t now_ms) {
  std::error_code ec;
  if (!std::filesystem::is_directory(from, ec)) return;
  move_folder(from, to, now_ms);
}

DataFileAccess earlier_data_access(const std::filesystem::path& from, const std::filesystem::path& to) {
  // The copy still in `from` that stands for `file`, when `file` itself is missing.
  auto left_behind = [from, to](const std::filesystem::path& file) -> std::optional<Error> {
    std::error_code ec;
    // (The error of a missing file is not looked at: it is the answer.)
    if (file.parent_path() != to || std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
      return std::nullopt;
    const auto earlier = from / file.filename();
    if (!std::filesystem::exists(std::filesystem::symlink_status(earlier, ec))) return std::nullopt;
    return Error{"it is still in " + path_text(from) + ", which it could not leave yet"};
  };
  return DataFileAccess{
      .read = [left_behind](const std::filesystem::path& file) -> Result<std::optional<std::string>> {
        if (auto error = left_behind(file)) return *error;
        return read_data_file(file);
      },
      .keep_aside = [left_behind](const std::filesystem::path& file,
                                  std::int64_t now) -> Result<std::filesystem::path> {
        if (auto error = left_behind(file)) return *error;
        return keep_damaged_file(file, now);
      },
  };
}

}  // namespace larkspan::win32
