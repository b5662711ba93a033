#include "app/command_line.h"

#include "larkspan/build_config.h"

namespace larkspan::desktop {

namespace {

std::string help_text() {
  return "Usage: larkspan [--help | --version]\n"
         "\n"
         "Larkspan keeps a history of the text you copy, on this computer only. Started\n"
         "without options it runs in the background, with an icon in the tray, until you\n"
         "choose Quit there; its shortcut (Ctrl+Shift+V unless changed) opens the window.\n"
         "\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n";
}

}  // namespace

std::optional<CommandLineAnswer> answer_command_line(std::span<const std::string> arguments) {
  if (arguments.empty()) return std::nullopt;
  bool help = false;
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      help = true;
    } else if (argument != "--version") {
      const bool option = argument.starts_with("-");
      return CommandLineAnswer{
          .err = "larkspan: " + std::string(option ? "unknown option '" : "unexpected argument '") +
                 argument + "' (try 'larkspan --help')\n",
          .status = 2};
    }
  }
  if (help) return CommandLineAnswer{.out = help_text()};
  return CommandLineAnswer{.out = std::string("larkspan ") + build::version + "\n"};
}

}  // namespace larkspan::desktop
