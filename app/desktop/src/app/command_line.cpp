#include "app/command_line.h"

#include "larkspan/build_config.h"

namespace larkspan::desktop {

namespace {

std::string help_text(bool quit_option) {
  if (quit_option) {
    return "Usage: larkspan [--help | --version | --quit]\n"
           "\n"
           "Larkspan keeps a history of the text you copy, on this computer only. Started\n"
           "without options it runs in the background, with an icon in the tray, until you\n"
           "choose Quit there; its shortcut (Ctrl+Shift+V unless changed) opens the window.\n"
           "Started again while it runs, it opens the window of the running copy.\n"
           "\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "  --quit     ask the running copy to quit, and wait until it has\n";
  }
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

bool asks_to_quit(std::span<const std::string> arguments) {
  return arguments.size() == 1 && arguments[0] == "--quit";
}

std::optional<CommandLineAnswer> answer_command_line(std::span<const std::string> arguments,
                                                     bool quit_option) {
  if (arguments.empty()) return std::nullopt;
  bool help = false;
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      help = true;
    } else if (argument == "--quit" && quit_option) {
      return CommandLineAnswer{.err = "larkspan: --quit is given alone\n", .status = 2};
    } else if (argument != "--version") {
      const bool option = argument.starts_with("-");
      return CommandLineAnswer{
          .err = "larkspan: " + std::string(option ? "unknown option '" : "unexpected argument '") +
                 argument + "' (try 'larkspan --help')\n",
          .status = 2};
    }
  }
  if (help) return CommandLineAnswer{.out = help_text(quit_option)};
  return CommandLineAnswer{.out = std::string("larkspan ") + build::version + "\n"};
}

}  // namespace larkspan::desktop
