#pragma once
// The quick-paste channel: an unbounded queue of events from the hook procedures and the
// bubble's commands (any thread, never blocking) to the quick-paste worker (one thread).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "quick/quick_event.h"

namespace larkspan::desktop::quick {

class QuickChannel final : public QuickSink {
 public:
  enum class Got { Event, TimedOut, Closed };

  // Dropped without a word once the channel is closed.
  void send(const QuickEvent& event) override;
  // Waits for the next event, until `deadline` when there is one (steady clock). Queued
  // events are delivered before Closed.
  Got receive(QuickEvent& out, std::optional<std::chrono::steady_clock::time_point> deadline);
  // Without waiting: false when nothing is queued.
  bool try_receive(QuickEvent& out);
  // The worker's loop ends once it has taken what is queued.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<QuickEvent> events_;
  bool closed_ = false;
};

// The sending end as the producers find it: published once, before the hook thread
// starts; until then (and for a program whose quick paste never started) events are
// dropped silently.
class PublishedSender final : public QuickSink {
 public:
  void publish(QuickSink& sink) { sink_.store(&sink); }
  void send(const QuickEvent& event) override {
    if (QuickSink* sink = sink_.load()) sink->send(event);
  }

 private:
  std::atomic<QuickSink*> sink_{nullptr};
};

}  // namespace larkspan::desktop::quick
