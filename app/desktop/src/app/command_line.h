#pragma once
// The program's two options, --help and --version, answered the same way by every
// backend's executable before it starts anything.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace larkspan::desktop {

// What to print and the exit status, when the command line asks for something other
// than starting the program.
struct CommandLineAnswer {
  std::string out;  // for the standard output stream
  std::string err;  // for the standard error stream (one line)
  int status = 0;
};

// `arguments` follow the program's own name. None: the program starts (nullopt).
// --help or --version: its text, status 0 (--help wins when both are given). Anything
// else: a one-line error, status 2. `quit_option`: the backend answers --quit itself
// (asks_to_quit); the help lists it.
std::optional<CommandLineAnswer> answer_command_line(std::span<const std::string> arguments,
                                                     bool quit_option = false);

// Whether the arguments are "--quit" alone: ask the running copy to quit, then exit.
bool asks_to_quit(std::span<const std::string> arguments);

}  // namespace larkspan::desktop
