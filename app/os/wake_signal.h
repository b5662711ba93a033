#pragma once
// A wake-up that one thread waits for and any thread posts. Posting takes no lock and
// never waits, so the hook procedures (which run inside the system's input path) may
// post; a post made while nobody waits is kept until the next wait, so no wake-up is
// lost between a waiter's last look at its queue and its sleep.
//
// Built on the system's address wait (a futex on Linux, WaitOnAddress on Windows)
// rather than std::atomic::wait or std::counting_semaphore: the Windows toolchain's
// standard library has no platform wait and builds those on a shared pool of condition
// variables, where a notify can be lost and the waiter sleeps for good.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace larkspan::os {

class WakeSignal {
 public:
  using Deadline = std::optional<std::chrono::steady_clock::time_point>;

  WakeSignal() = default;
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Marks the signal posted and wakes its waiter, if any. Posts made before the waiter
  // takes them count as one.
  void post();
  // Takes a post, waiting for one until `deadline` (steady clock; none: for as long as
  // it takes). False: the deadline passed with nothing posted.
  bool wait(Deadline deadline);

 private:
  // 1 while a post has not been taken. 32 bits: the size both systems' address waits take.
  std::atomic<std::uint32_t> posted_{0};
};

}  // namespace larkspan::os
