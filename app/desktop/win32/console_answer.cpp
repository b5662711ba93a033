#include "console_answer.h"

#include <windows.h>
#include <shellapi.h>

#include "handles.h"
#include "text.h"

namespace larkspan::win32 {

namespace {

void write_to(DWORD stream, std::string_view text) {
  if (text.empty()) return;
  HANDLE target = ::GetStdHandle(stream);
  UniqueHandle console;
  if (target == nullptr || target == INVALID_HANDLE_VALUE) {
    // ERROR_ACCESS_DENIED: already attached (by the first of the two streams).
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::GetLastError() != ERROR_ACCESS_DENIED) return;
    console =
        UniqueHandle(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!console) return;
    target = console.get();
  }
  DWORD written = 0;
  DWORD mode = 0;
  if (::GetConsoleMode(target, &mode)) {
    const std::wstring wide = widen(text);
    ::WriteConsoleW(target, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    ::WriteFile(target, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

}  // namespace

std::vector<std::string> command_line_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(argv[i]));
  ::LocalFree(argv);
  return arguments;
}

int print_answer(const desktop::CommandLineAnswer& answer) {
  write_to(STD_OUTPUT_HANDLE, answer.out);
  write_to(STD_ERROR_HANDLE, answer.err);
  return answer.status;
}

}  // namespace larkspan::win32
