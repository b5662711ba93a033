// The road from the hook procedures to the quick-paste worker, and the gate every hook
// call enters: neither may ever make a hook call wait for another thread.
#include <chrono>
#include <future>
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
