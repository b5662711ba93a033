#pragma once
// The Windows side of --help and --version: the arguments as UTF-8, and the answer
// written where the caller can read it.
#include <string>
#include <vector>

#include "app/command_line.h"

namespace larkspan::win32 {

// The process's arguments after its own name, in UTF-8.
std::vector<std::string> command_line_arguments();

// Writes the answer to the standard streams the process was given (a pipe or a file),
// or, when it has none (a GUI program started from a console window), to the console
// of the process that started it. Returns the answer's exit status.
int print_answer(const desktop::CommandLineAnswer& answer);

}  // namespace larkspan::win32
