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
  std::thread([self = shared_from_this(), body = std::move(body)] {
    current_timeline = self.get();
    body();
    std::lock_guard lock(self->mutex_);
    --self->running_;
    self->changed_.notify_all();
  }).detach();
}

void SimTimeline::sleep(std::chrono::milliseconds duration) {
  if (current_timeline != this) return;
  std::unique_lock lock(mutex_);
  const auto key = std::make_pair(now_ + duration.count(), next_id_++);
  std::condition_variable woken;
  sleeping_.emplace(key, &woken);
  --running_;
  changed_.notify_all();
  // `advance` erases the entry (and counts the thread as running again) to wake it.
  woken.wait(lock, [&] { return !sleeping_.contains(key); });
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
    // Signalled under the lock: the sleeper, whose signal this is, cannot leave before.
    std::condition_variable* woken = earliest->second;
    sleeping_.erase(earliest);
    woken->notify_one();
  }
  now_ = target;
}

std::int64_t SimTimeline::now_ms() const {
  std::lock_guard lock(mutex_);
  return now_;
}

}  // namespace larkspan::sim
