#include "larkspan/diagnostics.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace larkspan {
namespace {

std::mutex& destination_lock() {
  static std::mutex lock;
  return lock;
}

LogDestination& destination() {
  static LogDestination d;
  return d;
}

}  // namespace

void log_line(std::string_view message) {
  std::string line;
  line.reserve(message.size() + 7);
  line.append("clip: ").append(message).push_back('\n');
  std::lock_guard lock(destination_lock());
  if (destination()) {
    destination()(line);
    return;
  }
  // One call for the whole line: stderr is unbuffered, so it leaves as one write.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

LogDestination set_log_destination(LogDestination next) {
  std::lock_guard lock(destination_lock());
  LogDestination previous = std::move(destination());
  destination() = std::move(next);
  return previous;
}

}  // namespace larkspan
