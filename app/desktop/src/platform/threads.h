#pragma once
// How the program starts its threads. Real backends start a plain detached thread with
// the default stack size; the simulator keeps the bodies instead and moves the program
// one step at a time, so that its runs are deterministic.
#include <chrono>
#include <functional>
#include <string_view>

#include "larkspan/result.h"

namespace larkspan::platform {

class Threads {
 public:
  virtual ~Threads() = default;
  // `name` says which thread it is: "watcher", "quick-worker", "hooks", "paste",
  // "hide-after-blur". Never joined. An error: the thread could not be started.
  virtual Status start(std::string_view name, std::function<void()> body) = 0;
  // Every wait of the program's own timing (the paste delay, the hide after a blur)
  // goes through here, so the simulator can let simulated time pass instead.
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace larkspan::platform
