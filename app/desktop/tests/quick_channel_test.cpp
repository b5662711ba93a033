// The road from the hook procedures to the quick-paste worker, and the gate every hook
// call enters: neither may ever make a hook call wait for another thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/thread_gate.h"
#include "quick/quick_channel.h"

namespace larkspan::desktop::quick {
namespace {

using Kind = QuickEvent::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// The stress tests below hang, not fail, when a wake-up is lost. This guard turns a
// hang into a clear failure: it ends the run with a message once `advance` has not been
// called for `limit`, rather than leave it to the test runner's timeout.
class StallGuard {
 public:
  StallGuard(const char* what, seconds limit)
      : watcher_([this, what, limit] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            const std::uint64_t seen = progress_.load();
            if (stopped_.wait_for(lock, limit, [&] { return done_ || progress_.load() != seen; })) continue;
            std::fprintf(stderr, "%s: no progress for %lld s after %llu rounds (a lost wake-up)\n", what,
                         static_cast<long long>(limit.count()), static_cast<unsigned long long>(seen));
            std::fflush(stderr);
            std::_Exit(3);
          }
        }) {}
  StallGuard(const StallGuard&) = delete;
  StallGuard& operator=(const StallGuard&) = delete;
  ~StallGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    stopped_.notify_all();
    watcher_.join();
  }
  void advance() { progress_.fetch_add(1); }

 private:
  std::atomic<std::uint64_t> progress_{0};
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool done_ = false;
  std::thread watcher_;
};

// A few hundred steps of nothing, so that threads meet at varied points of each other.
void spin(unsigned steps) {
  for (volatile unsigned i = 0; i < steps * 50; i = i + 1) {}
}

TEST(QuickChannel, TheHookRoadIsBoundedAndDropsWhatDoesNotFit) {
  QuickChannel channel;
  const std::size_t sent = HookRoad::capacity + 5;
  for (std::size_t i = 0; i < sent; ++i) channel.hook_road().send({Kind::ChooseAt, i});
  EXPECT_EQ(channel.take_dropped(), 5u);
  EXPECT_EQ(channel.take_dropped(), 0u) << "counted once";
  QuickEvent e;
  for (std::size_t i = 0; i < HookRoad::capacity; ++i) {
    ASSERT_TRUE(channel.try_receive(e));
    EXPECT_EQ(e.index, i) << "in the order sent";
  }
  EXPECT_FALSE(channel.try_receive(e));
  channel.hook_road().send({Kind::Next});
  ASSERT_TRUE(channel.try_receive(e)) << "room again once taken";
  EXPECT_EQ(e.kind, Kind::Next);
}

TEST(QuickChannel, BothRoadsWakeTheWorkerAndCloseAfterWhatIsQueued) {
  QuickChannel channel;
  QuickEvent e;
  EXPECT_EQ(channel.receive(e, steady_clock::now() + milliseconds(20)), QuickChannel::Got::TimedOut);

  auto from_hook = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(milliseconds(20));
    channel.hook_road().send({Kind::Tap});
  });
  EXPECT_EQ(channel.receive(e, std::nullopt), QuickChannel::Got::Event);
  EXPECT_EQ(e.kind, Kind::Tap);
  from_hook.get();

  channel.send({Kind::Cancel});
  channel.hook_road().send({Kind::Next});
  channel.close();
  channel.send({Kind::First});  // after the close: dropped
  std::vector<Kind> got;
  while (channel.receive(e, std::nullopt) == QuickChannel::Got::Event) got.push_back(e.kind);
  EXPECT_EQ(got, (std::vector<Kind>{Kind::Next, Kind::Cancel})) << "the hook road's first";
}

// One producer, one consumer, many events (run it under the tsan preset too): what is
// received is in order, and with the drops makes up what was sent.
TEST(QuickChannel, OneHookThreadAndTheWorkerShareTheRoadSafely) {
  QuickChannel channel;
  constexpr std::uint64_t n = 20000;
  std::thread hook([&] {
    for (std::uint64_t i = 0; i < n; ++i) channel.hook_road().send({Kind::ChooseAt, i});
    channel.close();
  });
  std::uint64_t received = 0, last = 0;
  bool ordered = true;
  QuickEvent e;
  while (channel.receive(e, std::nullopt) == QuickChannel::Got::Event) {
    if (received > 0 && e.index <= last) ordered = false;
    last = e.index;
    ++received;
  }
  hook.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(received + channel.take_dropped(), n);
}

// The worker sleeps between events; each event below is sent only once the previous one
// was taken, so every one of them has to wake a sleeping (or falling asleep) worker, from
// the hook road and the commands' road in turn.
TEST(QuickChannel, NoWakeUpIsLostOverManyRounds) {
  constexpr std::uint64_t rounds = 20000;
  StallGuard guard("QuickChannel wake-up", seconds(30));
  QuickChannel channel;
  std::atomic<std::uint64_t> taken{0};
  std::thread sender([&] {
    for (std::uint64_t i = 0; i < rounds; ++i) {
      if (i % 2 == 0) {
        channel.hook_road().send({Kind::ChooseAt, i});
      } else {
        channel.send({Kind::ChooseAt, i});
      }
      while (taken.load() == i) std::this_thread::yield();
    }
  });
  QuickEvent e;
  std::uint64_t wrong = 0;
  for (std::uint64_t i = 0; i < rounds; ++i) {
    const auto deadline = i % 3 == 0 ? std::optional(steady_clock::now() + seconds(60)) : std::nullopt;
    if (channel.receive(e, deadline) != QuickChannel::Got::Event || e.index != i) ++wrong;
    taken.store(i + 1);
    guard.advance();
  }
  sender.join();
  EXPECT_EQ(wrong, 0u);
}

// Holders enter and leave without pause while the gate closes at a varied moment of their
// loop: close returns every time (the last holder's wake-up is never lost) and no holder
// still has a pass once it has. The two holder threads serve every round, so that the
// rounds cost thread switches, not thread starts.
TEST(ThreadGate, CloseReturnsOnceTheLastHolderLeftOverManyRounds) {
  constexpr unsigned rounds = 500;
  StallGuard guard("ThreadGate close", seconds(30));
  std::atomic<unsigned> round{0};
  std::atomic<bool> over{false};
  std::atomic<int> running{0}, finished{0}, holding{0};
  const ThreadGate::Entry* current = nullptr;  // set before `round` moves on
  auto holder = [&] {
    for (unsigned seen = 0;;) {
      while (round.load() == seen && !over.load()) std::this_thread::yield();
      if (over.load()) return;
      seen = round.load();
      const ThreadGate::Entry entry = *current;
      running.fetch_add(1);
      while (ThreadGate::Pass pass = entry.enter()) {
        holding.fetch_add(1);
        spin(seen % 7);
        holding.fetch_sub(1);
      }
      finished.fetch_add(1);
    }
  };
  std::thread first(holder), second(holder);
  unsigned still_holding = 0;
  for (unsigned n = 1; n <= rounds; ++n) {
    ThreadGate gate;
    const ThreadGate::Entry entry = gate.entry();
    current = &entry;
    running.store(0);
    finished.store(0);
    round.store(n);
    while (running.load() < 2) std::this_thread::yield();
    spin(n % 11);
    gate.close();
    if (holding.load() != 0) ++still_holding;
    while (finished.load() < 2) std::this_thread::yield();
    guard.advance();
  }
  over.store(true);
  first.join();
  second.join();
  EXPECT_EQ(still_holding, 0u);
}

// A hook call enters the gate for its one event. While shutdown is waiting for a thread
// that still holds a pass, that call must not wait: it comes back empty at once.
TEST(ThreadGate, EnteringNeverWaitsForAHolderOrAClosing) {
  ThreadGate gate;
  ThreadGate::Entry entry = gate.entry();
  auto holder = std::make_unique<ThreadGate::Pass>(entry.enter());
  ASSERT_TRUE(*holder);
  EXPECT_TRUE(entry.enter()) << "while another thread holds a pass";

  auto closing = std::async(std::launch::async, [&] { gate.close(); });
  EXPECT_EQ(closing.wait_for(milliseconds(50)), std::future_status::timeout) << "close waits for the holder";
  auto hook_call = std::async(std::launch::async, [&] { return static_cast<bool>(entry.enter()); });
  ASSERT_EQ(hook_call.wait_for(seconds(10)), std::future_status::ready) << "a hook call never waits";
  EXPECT_FALSE(hook_call.get()) << "the gate is closing: nothing more enters";

  holder.reset();
  EXPECT_EQ(closing.wait_for(seconds(10)), std::future_status::ready) << "the last holder lets close go";
}

}  // namespace
}  // namespace larkspan::desktop::quick
