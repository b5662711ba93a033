#include "data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "larkspan/build_config.h"
#include "system_error.h"
#include "text.h"

namespace larkspan::win32 {

Result<std::filesystem::path> roaming_data_folder() {
  wchar_t* folder = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  if (FAILED(hr) || folder == nullptr) {
    if (folder != nullptr) ::CoTaskMemFree(folder);
    return Error{"the roaming application-data folder is unknown: " +
                 system_message(static_cast<DWORD>(hr))};
  }
  std::filesystem::path path(folder);
  ::CoTaskMemFree(folder);
  return path / widen(build::app_id);
}

}  // namespace larkspan::win32
