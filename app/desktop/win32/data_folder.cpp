#include "data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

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

Status move_earlier_data(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  if (!std::filesystem::is_directory(from, ec) || std::filesystem::exists(to, ec)) return {};
  std::filesystem::create_directories(to, ec);
  if (ec) return Error{"cannot create " + path_text(to) + ": " + ec.message()};
  // One by one, each with MoveFileExW: the two folders may lie on different volumes
  // (a redirected roaming folder), where the move becomes a copy and a delete.
  for (std::filesystem::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const auto target = to / it->path().filename();
    if (!::MoveFileExW(it->path().c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
      return Error{"cannot move " + path_text(it->path()) + ": " + system_message(::GetLastError())};
  }
  if (ec) return Error{"cannot list " + path_text(from) + ": " + ec.message()};
  std::filesystem::remove(from, ec);  // only when empty; a failure leaves an empty folder
  return {};
}

Result<std::filesystem::path> data_folder() {
  auto local = local_data_folder();
  if (!local) return local.error();
  if (auto roaming = roaming_data_folder()) {
    if (Status moved = move_earlier_data(*roaming, *local); !moved)
      log_line("the data of an earlier version could not be moved to " + path_text(*local) + " (" +
               moved.error().message + ")");
  }
  return local;
}

}  // namespace larkspan::win32
