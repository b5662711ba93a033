#pragma once
// The program's only logging: one "clip: ..." line on the standard error stream per
// diagnostic, written in a single call so that lines from different threads never
// interleave. Tests and the simulator may redirect the lines.
#include <functional>
#include <string>
#include <string_view>

namespace larkspan {

// Writes "clip: " + message + "\n" to the current destination (stderr by default).
void log_line(std::string_view message);

// Where the lines go, for tests and the simulator; receives the whole line including
// "clip: " and the line break. Passing an empty function restores stderr. Returns the
// previous destination (empty when it was stderr).
using LogDestination = std::function<void(std::string_view line)>;
LogDestination set_log_destination(LogDestination destination);

}  // namespace larkspan
