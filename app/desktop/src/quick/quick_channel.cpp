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
  ready_.post();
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
  ready_.post();
}

bool QuickChannel::try_receive(QuickEvent& out) {
  if (hooks_.try_receive(out)) return true;
  std::lock_guard lock(mutex_);
  if (commands_.empty()) return false;
  out = commands_.front();
  commands_.pop_front();
  return true;
}

QuickChannel::Got QuickChannel::receive(QuickEvent& out,
                                        std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (try_receive(out)) return Got::Event;
    if (closed_.load()) {
      // A last look: what was sent before the close is still delivered.
      return try_receive(out) ? Got::Event : Got::Closed;
    }
    // Each send posts; a post whose event was already taken only makes the loop look
    // again.
    if (!ready_.wait(deadline)) return try_receive(out) ? Got::Event : Got::TimedOut;
  }
}

void QuickChannel::close() {
  closed_.store(true);
  ready_.post();
}

}  // namespace larkspan::desktop::quick
