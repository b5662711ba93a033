#include "larkspan/watcher.h"

#include <gtest/gtest.h>

#include "history_fakes.h"

namespace larkspan {
namespace {

using namespace std::chrono_literals;
using core_testing::FakeClipboard;
using core_testing::file_bytes;
using core_testing::LogCapture;
using core_testing::ManualClock;
using core_testing::RecordingSink;
using core_testing::ScratchFolder;

using Events = std::vector<std::pair<std::string, nlohmann::json>>;

const Events changed = {{"clip:changed", nullptr}};
// The page gets the sentence and whether it may offer to keep the text, never the text.
Events refused(const char* reason, bool can_keep) {
  return {{"clip:refused", {{"reason", reason}, {"canKeep", can_keep}}}};
}

struct WatcherFixture : ::testing::Test {
  ScratchFolder folder;
  LogCapture log;
  FakeClipboard clipboard;
  RecordingSink sink;
  ManualClock clock;
  Guarded<History> history{1u};
  HistoryFile file{folder.path() / "history.json"};
  Watcher watcher{WatcherContext{clipboard, history, file, sink, clock}};

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    const History copy = history.copy();
    for (const Item& i : copy.items()) out.push_back(i.text);
    return out;
  }
};

TEST_F(WatcherFixture, KeepsSavesAndAnnouncesANewCopy) {
  watcher.handle_idle_tick();  // nothing on the clipboard
  EXPECT_TRUE(sink.take().empty());
  clipboard.copy("hello");
  watcher.handle_idle_tick();
  EXPECT_EQ(sink.take(), changed);
  EXPECT_EQ(texts(), std::vector<std::string>{"hello"});
  EXPECT_NE(file_bytes(file.path()).find("\"text\":\"hello\""), std::string::npos);
  watcher.handle_idle_tick();  // unchanged clipboard: nothing
  EXPECT_TRUE(sink.take().empty());
}

TEST_F(WatcherFixture, RefusalIsReportedOncePerClipboardChange) {
  clipboard.copy("4111 1111 1111 1111");
  watcher.handle_idle_tick();
  watcher.handle_idle_tick();
  EXPECT_EQ(sink.take(), refused("Skipped — looked like a card number", true));
  clipboard.copy("x", /*marked_opt_out=*/true);
  watcher.handle_idle_tick();
  EXPECT_EQ(sink.take(), refused("Skipped — the app you copied from asked not to be recorded", false));
  EXPECT_FALSE(std::filesystem::exists(file.path()));  // refusals are not saved
}

TEST_F(WatcherFixture, ARefusedTextCanBeKeptOnlyUntilSomethingElseIsCopied) {
  clipboard.copy("2024");
  watcher.handle_idle_tick();
  sink.take();
  clipboard.cheap_sequence = false;  // a port that must read to tell
  watcher.handle_idle_tick();        // the same content again: still there to keep
  EXPECT_TRUE(history.with([](const History& h) { return h.holds_refused(); }));
  clipboard.text.reset();  // an image is copied: no text to read
  ++clipboard.seq;
  watcher.handle_idle_tick();
  EXPECT_FALSE(history.with([](const History& h) { return h.holds_refused(); }));
  EXPECT_TRUE(sink.take().empty());
}

TEST_F(WatcherFixture, OwnWritesAreNotCapturedBack) {
  clipboard.copy("first");
  watcher.handle_idle_tick();
  sink.take();
  watcher.handle_message(WatcherMessage::write("first"));
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"first"});
  watcher.handle_idle_tick();
  // Another application copies the very same text: still passed over.
  clipboard.copy("first");
  watcher.handle_idle_tick();
  EXPECT_TRUE(sink.take().empty());
  EXPECT_EQ(texts(), std::vector<std::string>{"first"});
}

TEST_F(WatcherFixture, FailedWriteIsLoggedAndStillAcknowledged) {
  clipboard.fail_writes = true;
  auto [ack, waiter] = make_ack();
  watcher.handle_message(WatcherMessage::write_and_ack("text", std::move(ack)));
  EXPECT_TRUE(waiter.wait_for(0ms));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"clip: could not write to the clipboard: the clipboard is busy\n"});
  EXPECT_EQ(history.copy().last_seen(), LastSeen(OwnWrite{"text"}));
  EXPECT_EQ(clipboard.reads, 0);  // no reading in a pass that handled a message
}

TEST_F(WatcherFixture, ACopyMadeWhilePausedIsNotTakenAfterTheResume) {
  history.with([](History& h) { h.set_paused(true); });
  clipboard.copy("during pause");
  watcher.handle_idle_tick();
  EXPECT_TRUE(sink.take().empty());
  history.with([](History& h) { h.set_paused(false); });
  watcher.handle_idle_tick();
  EXPECT_TRUE(sink.take().empty());
  EXPECT_TRUE(texts().empty());
  clipboard.copy("after the pause");
  watcher.handle_idle_tick();
  EXPECT_EQ(sink.take(), changed);
}

TEST_F(WatcherFixture, BrokenBytesFromAPortBecomeReplacementCharacters) {
  clipboard.copy("bad \xFF\xC3 end");
  watcher.handle_idle_tick();
  EXPECT_EQ(texts(), std::vector<std::string>{"bad \uFFFD\uFFFD end"});
  History back(1);
  load_history(file.path(), back, clock.now_ms());
  EXPECT_EQ(back.item_count(), 1u);
}

TEST_F(WatcherFixture, TheTextEndsAtItsFirstNul) {
  clipboard.copy(std::string("before\0after\0\0\0", 15));
  watcher.handle_idle_tick();
  EXPECT_EQ(texts(), std::vector<std::string>{"before"});
}

TEST_F(WatcherFixture, AnIdleTickReadsOnlyWhenTheCounterMovedPastASettledReading) {
  clipboard.copy("kept");
  watcher.handle_idle_tick();
  for (int i = 0; i < 5; ++i) watcher.handle_idle_tick();
  EXPECT_EQ(clipboard.reads, 1) << "the counter stood at a kept reading";

  clipboard.copy("4111 1111 1111 1111");
  watcher.handle_idle_tick();
  watcher.handle_idle_tick();
  EXPECT_EQ(clipboard.reads, 2) << "a refused reading is settled too";

  watcher.handle_message(WatcherMessage::write("mine"));
  watcher.handle_idle_tick();
  watcher.handle_idle_tick();
  EXPECT_EQ(clipboard.reads, 3) << "the program's own write is read back once";

  // Paused: a reading is settled too, so the copy is passed over after the resume.
  history.with([](History& h) { h.set_paused(true); });
  clipboard.copy("during the pause");
  watcher.handle_idle_tick();
  watcher.handle_idle_tick();
  EXPECT_EQ(clipboard.reads, 4);
  history.with([](History& h) { h.set_paused(false); });
  sink.take();

  // A port that can tell its counter only by reading reads at every tick.
  clipboard.cheap_sequence = false;
  clipboard.copy("after the pause");
  watcher.handle_idle_tick();
  EXPECT_EQ(sink.take(), changed);
  watcher.handle_idle_tick();
  EXPECT_EQ(clipboard.reads, 6);
  EXPECT_TRUE(sink.take().empty());
}

TEST_F(WatcherFixture, ExpiryEveryHundredSeventiethIdleTick) {
  clipboard.copy("old");
  watcher.handle_idle_tick();  // tick 1
  sink.take();
  clock.now += ms_per_day;
  for (int tick = 2; tick < 170; ++tick) watcher.handle_idle_tick();
  EXPECT_EQ(history.copy().item_count(), 1u);
  EXPECT_TRUE(sink.take().empty());
  watcher.handle_idle_tick();  // tick 170
  EXPECT_EQ(sink.take(), changed);
  EXPECT_EQ(history.copy().item_count(), 0u);
  EXPECT_EQ(file_bytes(file.path()), "{\"version\":1,\"items\":[],\"next_id\":2}");
  for (int tick = 171; tick <= 340; ++tick) watcher.handle_idle_tick();  // nothing to remove
  EXPECT_TRUE(sink.take().empty());
  EXPECT_EQ(watcher.idle_ticks(), 340u);
}

TEST_F(WatcherFixture, TheTickIsLongOnlyWhileChangeNotificationsAreLive) {
  // No notifications at all: the tick is what notices copies.
  EXPECT_EQ(watcher.tick(), watcher_tick);
  // Notifications offered but nobody listening yet, then listened to.
  clipboard.notifying = true;
  EXPECT_EQ(watcher.tick(), watcher_tick);
  auto [sender, receiver] = make_watcher_queue();
  clipboard.notify_changes([nudger = sender] { nudger.nudge(); });
  EXPECT_EQ(watcher.tick(), watcher_tick_notified);

  // They are lost while the watcher waits its long tick: the port's last word wakes it,
  // the clipboard is read, and the next wait is short again.
  clipboard.copy("copied as the notifications went");
  clipboard.lose_notifications();
  EXPECT_TRUE(watcher.step(receiver, watcher.tick()));
  EXPECT_EQ(texts(), std::vector<std::string>{"copied as the notifications went"});
  EXPECT_EQ(watcher.tick(), watcher_tick);
  clipboard.notify_changes({});
}

TEST_F(WatcherFixture, ExpiryKeepsToAboutAMinuteOfIdleTimeWithTheLongTick) {
  clipboard.copy("old");
  watcher.handle_idle_tick(watcher_tick_notified);
  sink.take();
  clock.now += ms_per_day;
  // Eleven more long ticks make 60 s in all: the twelfth tick runs the expiry.
  for (int tick = 2; tick < 12; ++tick) watcher.handle_idle_tick(watcher_tick_notified);
  EXPECT_EQ(history.copy().item_count(), 1u);
  watcher.handle_idle_tick(watcher_tick_notified);
  EXPECT_EQ(sink.take(), changed);
  EXPECT_EQ(history.copy().item_count(), 0u);
  // Ticks of either length add up to the next pass.
  clipboard.copy("newer");
  watcher.handle_idle_tick(watcher_tick_notified);
  sink.take();
  clock.now += ms_per_day;
  for (int tick = 0; tick < 155; ++tick) watcher.handle_idle_tick();  // 5 s + 54.25 s
  EXPECT_EQ(history.copy().item_count(), 1u);
  watcher.handle_idle_tick();  // 59.6 s
  EXPECT_EQ(history.copy().item_count(), 0u);
}

TEST_F(WatcherFixture, MessagesPostponeReadingsAndTheLoopEndsWithTheSenders) {
  auto [sender, receiver] = make_watcher_queue();
  clipboard.copy("waiting");
  EXPECT_TRUE(sender.write("one"));
  EXPECT_TRUE(watcher.step(receiver, 0ms));
  EXPECT_EQ(clipboard.reads, 0);
  EXPECT_TRUE(watcher.step(receiver, 0ms));  // timed out: reads
  EXPECT_EQ(clipboard.reads, 1);
  WatcherSender copy = sender;
  sender = WatcherSender();
  EXPECT_TRUE(watcher.step(receiver, 0ms));  // one sender left
  copy.write("last");
  copy = WatcherSender();
  EXPECT_TRUE(watcher.step(receiver, 0ms));  // queued messages still arrive
  EXPECT_EQ(clipboard.writes.back(), "last");
  EXPECT_FALSE(watcher.step(receiver, 0ms));
}

TEST_F(WatcherFixture, ANudgeReadsWithoutTheTickAndABurstIsReadOnce) {
  auto [sender, receiver] = make_watcher_queue();
  clipboard.copy("first");
  clipboard.copy("second");
  clipboard.copy("third");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sender.nudge());
  // One turn, however long the tick: the nudges are folded into one reading.
  EXPECT_TRUE(watcher.step(receiver, 1h));
  EXPECT_EQ(clipboard.reads, 1);
  EXPECT_EQ(texts(), std::vector<std::string>{"third"});
  EXPECT_EQ(sink.take(), changed);
  // An ordinary reading: the same clipboard nudged again is not read twice.
  EXPECT_TRUE(sender.nudge());
  EXPECT_TRUE(watcher.step(receiver, 1h));
  EXPECT_EQ(clipboard.reads, 1);
  EXPECT_TRUE(sink.take().empty());
}

TEST_F(WatcherFixture, ANudgeFromTheProgramsOwnWriteCapturesNothing) {
  auto [sender, receiver] = make_watcher_queue();
  EXPECT_TRUE(sender.nudge());
  EXPECT_TRUE(sender.write("pasted by the program"));
  EXPECT_TRUE(sender.nudge());  // the write's own change notification
  EXPECT_TRUE(watcher.step(receiver, 1h));
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"pasted by the program"});
  EXPECT_TRUE(texts().empty());
  EXPECT_TRUE(sink.take().empty());
  // A nudge handled on its own (the simulator's way) reads as well.
  clipboard.copy("copied elsewhere");
  watcher.handle_message(WatcherMessage::nudge());
  EXPECT_EQ(texts(), std::vector<std::string>{"copied elsewhere"});
}

TEST_F(WatcherFixture, StopEndsTheLoopAfterTheQueuedWritesWhileSendersRemain) {
  auto [sender, receiver] = make_watcher_queue();
  WatcherSender other = sender;
  EXPECT_TRUE(sender.write("queued before the stop"));
  other.stop_watcher();
  EXPECT_FALSE(sender.write("after the stop"));
  EXPECT_TRUE(watcher.step(receiver, 0ms));
  EXPECT_FALSE(watcher.step(receiver, 0ms));
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"queued before the stop"});
  EXPECT_EQ(clipboard.reads, 0) << "no reading after the stop";
}

TEST(WatcherQueue, SendFailsOnceTheWatcherIsGoneAndWaitersAreReleased) {
  auto [sender, receiver] = make_watcher_queue();
  auto pending = sender.write_and_ack("x");
  ASSERT_TRUE(pending);
  EXPECT_FALSE(pending->wait_for(0ms));
  { WatcherReceiver gone = std::move(receiver); }
  EXPECT_TRUE(pending->wait_for(0ms));
  EXPECT_FALSE(sender.write("y"));
  EXPECT_FALSE(sender.write_and_ack("z"));
  EXPECT_FALSE(WatcherSender().write("no queue"));
}

TEST(WatcherThread, RunsUntilEverySenderIsGone) {
  ScratchFolder folder;
  FakeClipboard clipboard;
  RecordingSink sink;
  ManualClock clock;
  Guarded<History> history(1u);
  HistoryFile file(folder.path() / "history.json");
  auto [sender, receiver] = make_watcher_queue();
  Watcher watcher({clipboard, history, file, sink, clock});
  std::thread thread([&watcher, &receiver = receiver] { watcher.run(receiver); });
  auto ack = sender.write_and_ack("from the bubble");
  ASSERT_TRUE(ack);
  EXPECT_TRUE(ack->wait_for(5s));
  sender = WatcherSender();
  thread.join();
  EXPECT_EQ(clipboard.writes, std::vector<std::string>{"from the bubble"});
}

}  // namespace
}  // namespace larkspan
