#pragma once
// Starting at sign-in through the current user's Run key: the value "VantorelClipboard"
// holding the quoted full path of the program. The value itself is the setting; it is
// read afresh every time.
#include <optional>
#include <string>

#include "larkspan/services.h"

namespace larkspan::win32 {

inline constexpr const wchar_t* run_key_path = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* run_value_name = L"VantorelClipboard";

// The full path of the running program file, or nothing when the system cannot say.
std::optional<std::wstring> running_program_path();

class RunKeyAutostart final : public AutostartService {
 public:
  // `program_path` stands in for the running program's path (tests); by default the
  // system is asked at every change.
  explicit RunKeyAutostart(std::optional<std::wstring> program_path = std::nullopt)
      : program_path_(std::move(program_path)) {}

  std::optional<bool> state() override;
  Status set(bool on) override;

 private:
  std::optional<std::wstring> program_path_;
};

}  // namespace larkspan::win32
