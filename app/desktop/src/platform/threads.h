#pragma once
// How the program starts its threads (the clipboard watcher, quick paste's worker and
// hook thread, and one per call of a command that blocks). Real backends start a plain
// detached thread with the default stack size; the simulator keeps the bodies instead
// and moves the program one step at a time, so that its runs are deterministic. Timed
// work on the main thread is a timer of the shell (Shell::post_after), not a thread.
#include <functional>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan::platform {

class Threads {
 public:
  virtual ~Threads() = default;
  // `name` says which thread it is: "watcher", "quick-worker", "hooks", or "command"
  // (one per call of a command that blocks). An error: the thread could not be started. A body that uses the
  // App enters the App's thread gate first, so that shutdown can wait for it (app/thread_gate.h).
  virtual Status start(std::string_view name, std::function<void()> body) = 0;
};

}  // namespace larkspan::platform
