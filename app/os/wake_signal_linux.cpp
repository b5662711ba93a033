// Linux form of WakeSignal: the posted flag is the futex word. FUTEX_WAIT sleeps only
// while the word still reads 0, checked by the kernel as it queues the waiter, so a post
// between the waiter's exchange and its sleep makes the wait return at once.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "wake_signal.h"

namespace larkspan::os {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

std::uint32_t* word(std::atomic<std::uint32_t>& flag) { return reinterpret_cast<std::uint32_t*>(&flag); }

}  // namespace

void WakeSignal::post() {
  if (posted_.exchange(1) == 0) {
    syscall(SYS_futex, word(posted_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
}

bool WakeSignal::wait(Deadline deadline) {
  for (;;) {
    if (posted_.exchange(0) == 1) return true;
    timespec left{};
    if (deadline) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= *deadline) return false;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - now).count();
      left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    // EINTR, EAGAIN (posted meanwhile) and ETIMEDOUT all lead back to the look above.
    syscall(SYS_futex, word(posted_), FUTEX_WAIT_PRIVATE, 0, deadline ? &left : nullptr, nullptr, 0);
  }
}

}  // namespace larkspan::os
