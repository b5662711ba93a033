#pragma once
// The quick-paste channel: events from the hook procedures and from the bubble's
// commands to the quick-paste worker (one thread).
//
// Two roads, because their senders live under different rules. The hook thread runs
// inside the system's input path and must never wait for anything another thread holds:
// its road is a bounded ring of events that it alone writes and the worker alone reads,
// with no lock and no allocation. The commands (main thread) may take a lock: their road
// is a plain queue. Both wake the worker through one WakeSignal, whose post takes no
// lock and is kept until the worker next waits.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include "quick/quick_event.h"
#include "wake_signal.h"

namespace larkspan::desktop::quick {

// The hook thread's road: one producer, one consumer, a fixed number of slots. A full
// ring drops the new event (the worker counts and reports the drops) rather than wait.
class HookRoad final : public QuickSink {
 public:
  static constexpr std::size_t capacity = 256;

  explicit HookRoad(os::WakeSignal& ready) : ready_(ready) {}
  // The producer's side (one thread at a time: the hook thread).
  void send(const QuickEvent& event) override;
  // The consumer's side (the worker).
  bool try_receive(QuickEvent& out);
  // Events dropped because the ring was full, since the last call.
  std::uint64_t take_dropped() { return dropped_.exchange(0); }

 private:
  std::array<QuickEvent, capacity> slots_{};
  // Ever-growing counts; a slot is `count % capacity`.
  alignas(64) std::atomic<std::uint64_t> head_{0};  // next to read (the consumer's)
  alignas(64) std::atomic<std::uint64_t> tail_{0};  // next to write (the producer's)
  std::atomic<std::uint64_t> dropped_{0};
  os::WakeSignal& ready_;
};

class QuickChannel final : public QuickSink {
 public:
  enum class Got { Event, TimedOut, Closed };

  QuickChannel() : hooks_(ready_) {}

  // The commands' road (any thread but the hook thread). Dropped without a word once the
  // channel is closed.
  void send(const QuickEvent& event) override;
  // The hook thread's road.
  QuickSink& hook_road() { return hooks_; }

  // Waits for the next event, until `deadline` when there is one (steady clock). Queued
  // events are delivered before Closed; the hook road's first.
  Got receive(QuickEvent& out, std::optional<std::chrono::steady_clock::time_point> deadline);
  // Without waiting: false when nothing is queued.
  bool try_receive(QuickEvent& out);
  // Events the hook road had to drop since the last call (a full ring).
  std::uint64_t take_dropped() { return hooks_.take_dropped(); }
  // The worker's loop ends once it has taken what is queued.
  void close();

 private:
  os::WakeSignal ready_;
  HookRoad hooks_;
  std::mutex mutex_;
  std::deque<QuickEvent> commands_;
  std::atomic<bool> closed_{false};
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
