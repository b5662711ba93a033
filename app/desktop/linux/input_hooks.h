#pragma once
// X11 has no low-level hooks that could hold back another application's keys, so quick
// paste is not offered on Linux: the hook thread reports both hooks as not installed and
// ends at once.
#include "platform/input.h"

namespace larkspan::linux_backend {

class NoInputHooks : public platform::InputHooks {
 public:
  void run(const platform::HookProcedures&,
           const std::function<void(platform::HooksInstalled)>& installed) override {
    installed(platform::HooksInstalled{false, false});
  }
};

}  // namespace larkspan::linux_backend
