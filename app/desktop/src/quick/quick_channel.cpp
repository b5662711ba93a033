#include "quick/quick_channel.h"

namespace larkspan::desktop::quick {

void QuickChannel::send(const QuickEvent& event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    events_.push_back(event);
  }
  ready_.notify_one();
}

QuickChannel::Got QuickChannel::receive(QuickEvent& out,
                                        std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !events_.empty() || closed_; };
  if (deadline) {
    if (!ready_.wait_until(lock, *deadline, ready)) return Got::TimedOut;
  } else {
    ready_.wait(lock, ready);
  }
  if (events_.empty()) return Got::Closed;
  out = events_.front();
  events_.pop_front();
  return Got::Event;
}

bool QuickChannel::try_receive(QuickEvent& out) {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return false;
  out = events_.front();
  events_.pop_front();
  return true;
}

void QuickChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

}  // namespace larkspan::desktop::quick
