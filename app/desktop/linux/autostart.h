#pragma once
// Starting at sign-in on a Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<application id>.desktop, whose Exec line is the running
// program's full path. The entry's existence is the setting.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/services.h"

namespace larkspan::linux_backend {

// `program` is the path written into Exec (the running program's, normally).
class AutostartEntry : public AutostartService {
 public:
  AutostartEntry();
  // For tests: an explicit entry file and program path.
  AutostartEntry(std::optional<std::filesystem::path> entry, std::filesystem::path program);

  std::optional<bool> state() override;
  Status set(bool on) override;
  std::string failure_sentence() const override;

 private:
  std::optional<std::filesystem::path> entry_;
  std::optional<std::filesystem::path> program_;
};

// The running program's path from the /proc/self/exe link. When a package upgrade has
// replaced the installed file under the running program, the link reads
// "/usr/bin/larkspan (deleted)": the entry must name the new file, at the same path.
std::optional<std::filesystem::path> program_from_exe_link(std::string_view link);

// The whole entry file for this program path.
std::string autostart_entry_text(const std::filesystem::path& program);

// A string value of a desktop entry (TryExec's): backslashes doubled, line breaks, tabs
// and carriage returns written as escapes.
std::string desktop_string_value(std::string_view text);

// One argument of an Exec line, quoted as the Desktop Entry rules ask: in double quotes,
// with ", `, $ and \ escaped, % doubled, and then the string-value escapes applied.
std::string quote_exec_argument(std::string_view argument);

}  // namespace larkspan::linux_backend
