// Windows form of WakeSignal: WaitOnAddress sleeps only while the posted flag still
// reads 0 (the comparison and the sleep are one step for WakeByAddress*), so a post
// between the waiter's exchange and its sleep makes the wait return at once. Waits are
// in whole milliseconds, rounded up, so a deadline is never cut short.
#include <windows.h>

#include <synchapi.h>

#include "wake_signal.h"

namespace larkspan::os {

void WakeSignal::post() {
  if (posted_.exchange(1) == 0) ::WakeByAddressSingle(&posted_);
}

bool WakeSignal::wait(Deadline deadline) {
  for (;;) {
    if (posted_.exchange(0) == 1) return true;
    DWORD ms = INFINITE;
    if (deadline) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= *deadline) return false;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
      ms = left >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
    }
    std::uint32_t unposted = 0;
    ::WaitOnAddress(&posted_, &unposted, sizeof unposted, ms);
  }
}

}  // namespace larkspan::os
