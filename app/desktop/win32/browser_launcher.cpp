#include "browser_launcher.h"

#include <windows.h>

#include "text.h"

namespace larkspan::win32 {
namespace {

std::optional<std::wstring> system_rundll32() {
  wchar_t folder[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  return std::wstring(folder, n) + L"\\rundll32.exe";
}

}  // namespace

std::optional<std::wstring> quote_argument(std::wstring_view argument) {
  for (wchar_t c : argument) {
    if (c == L'"' || c < 0x20 || c == 0x7F) return std::nullopt;
  }
  std::wstring quoted = L"\"";
  quoted += argument;
  // Backslashes are literal except before a quotation mark; the only one here is the
  // closing mark, so a trailing run is doubled to keep the mark a delimiter.
  std::size_t trailing = 0;
  while (trailing < argument.size() && argument[argument.size() - 1 - trailing] == L'\\') ++trailing;
  quoted.append(trailing, L'\\');
  quoted += L'"';
  return quoted;
}

bool RundllLauncher::launch(const std::string& address) {
  const auto program = program_ ? program_ : system_rundll32();
  const auto quoted_address = quote_argument(widen(address));
  if (!program || !quoted_address || address.empty()) return false;
  std::wstring command = L"\"" + *program + L"\" url.dll,FileProtocolHandler " + *quoted_address;

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(program->c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
    return false;
  }
  // Not waited for, and no handle kept.
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return true;
}

}  // namespace larkspan::win32
