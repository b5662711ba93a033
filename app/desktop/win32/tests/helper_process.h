#pragma once
// Starting the test helper (win32_test_helper.exe, built beside the tests) as a second
// process.
#include <windows.h>

#include <filesystem>
#include <string>

#include "handles.h"

namespace larkspan::win32::testing {

inline std::filesystem::path own_folder() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::wstring(path, n)).parent_path();
}

inline std::filesystem::path helper_path() { return own_folder() / L"win32_test_helper.exe"; }

// Starts the helper with an already quoted argument string; returns its process handle.
inline UniqueHandle start_helper(const std::wstring& arguments) {
  std::wstring command = L"\"" + helper_path().wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
    return UniqueHandle();
  }
  ::CloseHandle(info.hThread);
  return UniqueHandle(info.hProcess);
}

// Runs the helper to its end; its exit status, or -1 when it could not be started or
// did not finish within 20 s.
inline int run_helper(const std::wstring& arguments) {
  UniqueHandle process = start_helper(arguments);
  if (!process || ::WaitForSingleObject(process.get(), 20000) != WAIT_OBJECT_0) return -1;
  DWORD status = 0;
  ::GetExitCodeProcess(process.get(), &status);
  return static_cast<int>(status);
}

}  // namespace larkspan::win32::testing
