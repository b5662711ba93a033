#include "quick/quick_channel.h"

namespace larkspan::desktop::quick {

void HookRoad::send(const QuickEvent& event) {
  const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
  if (tail - head_.load(std::memory_order_acquire) >= capacity) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  slots_[tail % capacity] = event;
  tail_.store(tail + 1, std::memory_order_release);
  ready_.release();
}

bool HookRoad::try_receive(QuickEvent& out) {
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  if (head == tail_.load(std::memory_order_acquire)) return false;
  out = slots_[head % capacity];
  head_.store(head + 1, std::memory_order_release);
  return true;
}

void QuickChannel::send(const QuickEvent& event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_.load()) return;
    commands_.push_back(event);
  }
  ready_.release();
}

bool QuickChannel::try_receive(QuickEvent& out) {
  bool got = hooks_.try_receive(out);
  if (!got) {
    std::lock_guard lock(mutex_);
    if (commands_.empty()) return false;
    out = commands_.front();
    commands_.pop_front();
    got = true;
  }
  // The event's release, taken here, keeps the count near the number of queued events
  // also where nobody waits (the simulator takes events without waiting).
  (void)ready_.try_acquire();
  return got;
}

QuickChannel::Got QuickChannel::receive(QuickEvent& out,
                                        std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (try_receive(out)) return Got::Event;
    if (closed_.load()) {
      // A last look: what was sent before the close is still delivered.
      return try_receive(out) ? Got::Event : Got::Closed;
    }
    // Each send releases once; a release whose event was already taken only makes the
    // loop look again.
    if (deadline) {
      if (!ready_.try_acquire_until(*deadline)) return try_receive(out) ? Got::Event : Got::TimedOut;
    } else {
      ready_.acquire();
    }
  }
}

void QuickChannel::close() {
  closed_.store(true);
  ready_.release();
}

}  // namespace larkspan::desktop::quick
