// A second process for the Windows backend's tests, since several behaviours only show
// between processes. Modes (first argument):
//   hold READY RELEASE       open the clipboard, set the event READY, keep the clipboard
//                            until the event RELEASE is set (at most 20 s)
//   hold-file PATH READY RELEASE
//                            open the file PATH without sharing (no other open of it,
//                            no move or replace, succeeds), set READY, keep it open
//                            until RELEASE is set (at most 60 s)
//   write TEXT [FORMAT...]   put TEXT on the clipboard as Unicode text, plus each
//                            registered FORMAT (4 bytes of data each)
//   second-launch NAME [FOLDER]
//                            start as the program would with the instance guard NAME
//                            (and the data folder FOLDER); exit 0 when another copy ran
//                            (and was told, if it could be reached), 1 if not
//   url.dll,FileProtocolHandler ARG...
//                            stand in for rundll32: write each argument as the system
//                            split the command line, one per line (UTF-8), to the file
//                            named by LARKSPAN_TEST_ARGS_FILE
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "instance_guard.h"
#include "text.h"

namespace {

int hold(const wchar_t* ready_name, const wchar_t* release_name) {
  HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name);
  HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, release_name);
  if (ready == nullptr || release == nullptr) return 2;
  // Opened for a window: Wine lets a second opener with no window in while the holder
  // has none either.
  HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!::OpenClipboard(window)) return 3;
  ::SetEvent(ready);
  ::WaitForSingleObject(release, 20000);
  ::CloseClipboard();
  return 0;
}

int hold_file(const wchar_t* path, const wchar_t* ready_name, const wchar_t* release_name) {
  HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name);
  HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, release_name);
  if (ready == nullptr || release == nullptr) return 2;
  HANDLE file = ::CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  ::SetEvent(ready);
  ::WaitForSingleObject(release, 60000);
  ::CloseHandle(file);
  return 0;
}

int write(int argc, wchar_t** argv) {
  if (!::OpenClipboard(nullptr)) return 3;
  ::EmptyClipboard();
  const std::wstring text = argv[2];
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(::GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  ::GlobalUnlock(block);
  ::SetClipboardData(CF_UNICODETEXT, block);
  for (int i = 3; i < argc; ++i) {
    HGLOBAL marker = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    ::SetClipboardData(::RegisterClipboardFormatW(argv[i]), marker);
  }
  ::CloseClipboard();
  return 0;
}

int record_arguments(int argc, wchar_t** argv) {
  wchar_t path[MAX_PATH];
  if (::GetEnvironmentVariableW(L"LARKSPAN_TEST_ARGS_FILE", path, MAX_PATH) == 0) return 2;
  FILE* out = _wfopen(path, L"wb");
  if (out == nullptr) return 3;
  for (int i = 1; i < argc; ++i) {
    const std::string line = larkspan::win32::narrow(argv[i]) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fclose(out);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 1;
  const std::wstring mode = argv[1];
  int status = 1;
  if (mode == L"hold" && argc == 4) status = hold(argv[2], argv[3]);
  if (mode == L"hold-file" && argc == 5) status = hold_file(argv[2], argv[3], argv[4]);
  if (mode == L"write" && argc >= 3) status = write(argc, argv);
  if (mode == L"second-launch" && (argc == 3 || argc == 4)) {
    std::optional<std::filesystem::path> folder;
    if (argc == 4) folder = std::filesystem::path(argv[3]);
    larkspan::win32::NamedInstanceGuard guard(argv[2], folder);
    auto only = guard.acquire([] {});
    status = only.ok() && !*only ? 0 : 1;
  }
  if (mode == L"url.dll,FileProtocolHandler") status = record_arguments(argc, argv);
  ::LocalFree(argv);
  return status;
}
