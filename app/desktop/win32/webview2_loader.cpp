#include "webview2_loader.h"

#include <filesystem>
#include <utility>

#include "system_error.h"
#include "text.h"

namespace larkspan::win32 {

namespace {

Result<std::filesystem::path> executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return Error{"the program's own path is unknown: " + last_error_message()};
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

Result<WebView2Loader> WebView2Loader::load() {
  auto folder = executable_folder();
  if (!folder) return folder.error();
  const std::filesystem::path file = *folder / L"WebView2Loader.dll";
  // A full path, and only the system folder for what the loader itself needs.
  HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr)
    return Error{"WebView2Loader.dll could not be loaded from " + narrow(folder->wstring()) + ": " +
                 last_error_message()};
  auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(::GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) {
    ::FreeLibrary(module);
    return Error{"WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions"};
  }
  return WebView2Loader(module, create);
}

WebView2Loader::~WebView2Loader() {
  if (module_ != nullptr) ::FreeLibrary(module_);
}

WebView2Loader::WebView2Loader(WebView2Loader&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), create_(std::exchange(other.create_, nullptr)) {}

}  // namespace larkspan::win32
