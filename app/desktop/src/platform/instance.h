#pragma once
// The single-instance guard: one copy of the program runs; a second launch hands over
// to it and ends.
#include <functional>

#include "larkspan/result.h"

namespace larkspan::platform {

class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // True: this is the only copy; `on_second_launch` is called on the main thread each
  // time another copy starts (its arguments and folder are ignored). False: another copy
  // runs and has been told; this process should end with status 0. An error means the
  // guard could not be set up; the program then runs without it.
  virtual Result<bool> acquire(std::function<void()> on_second_launch) = 0;
  // Called on the main thread when another copy asks this one to quit (larkspan
  // --quit). Set before `acquire`; a guard that carries no such request ignores it.
  virtual void on_quit_request(const std::function<void()>& quit) { (void)quit; }
};

}  // namespace larkspan::platform
