#include "sim_timeline.h"

#include <thread>

namespace larkspan::sim {
namespace {

// The timeline the current thread belongs to, if any.
thread_local SimTimeline* current_timeline = nullptr;

}  // namespace

void SimTimeline::launch(std::function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  std::thread([this, body = std::move(body)] {
    current_timeline = this;
    body();
    std::lock_guard lock(mutex_);
    --running_;
    changed_.notify_all();
  }).detach();
}

void SimTimeline::sleep(std::chrono::milliseconds duration) {
  if (current_timeline != this) return;
  std::unique_lock lock(mutex_);
  const auto key = std::make_pair(now_ + duration.count(), next_id_++);
  sleeping_.emplace(key, true);
  --running_;
  changed_.notify_all();
  // `advance` erases the entry (and counts the thread as running again) to wake it.
  changed_.wait(lock, [&] { return !sleeping_.contains(key); });
}

void SimTimeline::advance(std::chrono::milliseconds duration,
                          const std::function<void()>& between) {
  std::unique_lock lock(mutex_);
  const std::int64_t target = now_ + duration.count();
  for (;;) {
    changed_.wait(lock, [&] { return running_ == 0; });
    lock.unlock();
    between();
    lock.lock();
    if (sleeping_.empty() || sleeping_.begin()->first.first > target) break;
    // Wake the earliest sleeper alone, so threads never race one another.
    auto earliest = sleeping_.begin();
    now_ = earliest->first.first;
    ++running_;
    sleeping_.erase(earliest);
    changed_.notify_all();
  }
  now_ = target;
}

std::int64_t SimTimeline::now_ms() const {
  std::lock_guard lock(mutex_);
  return now_;
}

}  // namespace larkspan::sim
