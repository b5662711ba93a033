#pragma once
// Simulated time for the program's short timed threads (the paste thread, the hide after
// a blur). Each runs on a real thread of its own, but its sleeps wait for the simulated
// clock, which only moves when a script says {"wait": MS}. The threads are released one
// at a time in the order of their wake-up times, so every run is the same.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace larkspan::sim {

// Lives in a shared_ptr: each thread it launches holds a reference until it ends, so the
// timeline is freed by whichever lets go last, the simulator or its last thread. A thread
// still asleep when the simulator ends keeps it until the process ends them both.
class SimTimeline : public std::enable_shared_from_this<SimTimeline> {
 public:
  // Runs `body` on a new thread (never joined) starting at the current simulated time;
  // it runs until its first sleep before `advance` moves on.
  void launch(std::function<void()> body);

  // From a timeline thread: blocks until the simulated clock has moved `duration` on.
  // From any other thread: returns at once (the simulator moves those itself).
  void sleep(std::chrono::milliseconds duration);

  // Lets `duration` of simulated time pass. Each time a thread wakes and runs until it
  // sleeps again or ends, `between` runs on the calling thread (the simulator's main
  // thread runs what the thread posted to it).
  void advance(std::chrono::milliseconds duration, const std::function<void()>& between);

  std::int64_t now_ms() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t now_ = 0;
  std::uint64_t next_id_ = 0;
  // Threads that are running (not asleep, not ended).
  int running_ = 0;
  // Sleeping threads by (wake-up time, launch order of the sleep), each with the signal
  // that wakes it alone: waking one must not stir every other sleeper, or a script with
  // many timed threads slows down with the square of their number.
  std::map<std::pair<std::int64_t, std::uint64_t>, std::condition_variable*> sleeping_;
};

}  // namespace larkspan::sim
