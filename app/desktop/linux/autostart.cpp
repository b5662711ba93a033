#include "autostart.h"

#include <system_error>

#include "data_folder.h"
#include "larkspan/atomic_file.h"
#include "larkspan/build_config.h"

namespace larkspan::linux_backend {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> default_entry() {
  auto config = config_home();
  if (!config) return std::nullopt;
  return *config / "autostart" / (std::string(build::app_id) + ".desktop");
}

std::optional<fs::path> running_program() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return program_from_exe_link(exe.string());
}

}  // namespace

std::optional<fs::path> program_from_exe_link(std::string_view link) {
  constexpr std::string_view deleted = " (deleted)";
  if (link.ends_with(deleted)) link.remove_suffix(deleted.size());
  fs::path program(link);
  if (!program.is_absolute()) return std::nullopt;
  return program;
}

AutostartEntry::AutostartEntry() : entry_(default_entry()), program_(running_program()) {}

AutostartEntry::AutostartEntry(std::optional<fs::path> entry, fs::path program)
    : entry_(std::move(entry)), program_(std::move(program)) {}

std::string AutostartEntry::failure_sentence() const { return "Your desktop did not accept that change."; }

std::optional<bool> AutostartEntry::state() {
  if (!entry_) return std::nullopt;
  std::error_code ec;
  fs::file_status status = fs::symlink_status(*entry_, ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) return std::nullopt;
  return true;
}

Status AutostartEntry::set(bool on) {
  if (!entry_) return Error{"the configuration folder is not known"};
  std::error_code ec;
  if (!on) {
    fs::remove(*entry_, ec);  // a missing entry is not an error: remove() reports false
    if (ec) return Error{"could not remove " + entry_->string() + ": " + ec.message()};
    return {};
  }
  if (!program_) return Error{"the program's own path is not known"};
  fs::create_directories(entry_->parent_path(), ec);
  if (ec) return Error{"could not create " + entry_->parent_path().string() + ": " + ec.message()};
  return write_atomically(*entry_, autostart_entry_text(*program_));
}

std::string desktop_string_value(std::string_view text) {
  std::string value;
  for (char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string quote_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The Exec value is itself a string value, whose own escapes are undone before the
  // quoting is read: backslashes double again, and control characters become escapes.
  return desktop_string_value(quoted);
}

std::string autostart_entry_text(const fs::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Larkspan\n"
         "Comment=Clipboard history\n"
         "Exec=" +
         quote_exec_argument(program.string()) +
         "\n"
         // Desktops skip the entry once the program is gone (the package removed, the
         // build folder deleted), instead of failing to start it at every sign-in.
         "TryExec=" +
         desktop_string_value(program.string()) +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace larkspan::linux_backend
