#include "autostart.h"

#include <windows.h>

#include "handles.h"
#include "system_error.h"

namespace larkspan::win32 {

std::optional<std::wstring> running_program_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return std::nullopt;  // longer than any Windows path
    path.resize(path.size() * 2);
  }
}

std::optional<bool> RunKeyAutostart::state() {
  RegistryKey key;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, run_key_path, 0, KEY_QUERY_VALUE, key.out()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Only the value's existence counts, not the path it holds.
  return ::RegQueryValueExW(key.get(), run_value_name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

Status RunKeyAutostart::set(bool on) {
  RegistryKey key;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, run_key_path, 0, KEY_SET_VALUE, key.out());
  if (rc != ERROR_SUCCESS) return Error{"cannot open the Run key: " + system_message(rc)};
  if (on) {
    const auto path = program_path_ ? program_path_ : running_program_path();
    if (!path) return Error{"the program's path is unknown"};
    // Quoted, so a path with spaces starts the right file; NUL counted in the size.
    const std::wstring data = L"\"" + *path + L"\"";
    rc = ::RegSetValueExW(key.get(), run_value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  } else {
    rc = ::RegDeleteValueW(key.get(), run_value_name);
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;  // already off
  }
  if (rc != ERROR_SUCCESS) return Error{"cannot change the Run key: " + system_message(rc)};
  return {};
}

}  // namespace larkspan::win32
