#pragma once
// Opens an address in the default browser: rundll32 with "url.dll,FileProtocolHandler"
// and the address as one quoted argument.
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/services.h"

namespace larkspan::win32 {

// The address as one argument of a Windows command line (the CommandLineToArgvW rules):
// in quotation marks, with a run of backslashes before the closing mark doubled. Nothing
// when the address holds a quotation mark or a control character, which could end the
// argument or the line early: such an address is refused rather than guessed at.
std::optional<std::wstring> quote_argument(std::wstring_view argument);

class RundllLauncher final : public BrowserLauncher {
 public:
  // `program` stands in for rundll32.exe (tests); by default the one in the system
  // folder, never one found through the current folder or the search path.
  explicit RundllLauncher(std::optional<std::wstring> program = std::nullopt)
      : program_(std::move(program)) {}
  bool launch(const std::string& address) override;

 private:
  std::optional<std::wstring> program_;
};

}  // namespace larkspan::win32
