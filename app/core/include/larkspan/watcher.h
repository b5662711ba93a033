#pragma once
// The clipboard watcher: the one thread that touches the clipboard. It polls the port,
// offers each reading to the history, saves and announces what happened, and performs
// every clipboard write the program makes, which reach it through its queue.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "larkspan/clipboard_port.h"
#include "larkspan/clock.h"
#include "larkspan/events.h"
#include "larkspan/guarded.h"
#include "larkspan/history_file.h"
#include "larkspan/store.h"

namespace larkspan {

inline constexpr std::chrono::milliseconds watcher_tick{350};
// The tick while the port reports clipboard changes as they happen: the reading then
// comes from the notification, and the tick only compares a counter, which at 350 ms
// would wake the program almost three times a second for nothing.
inline constexpr std::chrono::milliseconds watcher_tick_notified{5000};
inline constexpr std::uint32_t expiry_every_idle_ticks = 170;
// Expiry runs after this much idle waiting (170 ticks of 350 ms, about a minute),
// whichever tick the waits used.
inline constexpr std::chrono::milliseconds expiry_every_idle{watcher_tick * expiry_every_idle_ticks};
inline constexpr std::chrono::milliseconds ack_wait{500};
// After a change notification the watcher waits for the clipboard to be quiet this long
// (applications often set it several times in a row), but reads after `nudge_settle_max`
// however busy it stays.
inline constexpr std::chrono::milliseconds nudge_settle{30};
inline constexpr std::chrono::milliseconds nudge_settle_max{300};

// The requester's end of a one-shot acknowledgement.
class AckReceiver {
 public:
  explicit AckReceiver(std::future<void> future) : future_(std::move(future)) {}
  // True when the acknowledgement arrived (or the watcher dropped it unsent) within
  // `timeout`; false when the time ran out.
  bool wait_for(std::chrono::milliseconds timeout = ack_wait);

 private:
  std::future<void> future_;
};

// The watcher's end: sending twice is harmless.
class AckSender {
 public:
  AckSender() = default;
  void send();

 private:
  friend std::pair<AckSender, AckReceiver> make_ack();
  std::shared_ptr<std::promise<void>> promise_;
};

std::pair<AckSender, AckReceiver> make_ack();

struct WatcherMessage {
  // Nudge: the clipboard changed (the port's notification); read it without waiting for
  // the tick.
  enum class Type { Write, WriteAndAck, Nudge };
  Type type = Type::Write;
  std::string text;
  AckSender ack;  // WriteAndAck only

  static WatcherMessage write(std::string text) { return {Type::Write, std::move(text), {}}; }
  static WatcherMessage nudge() { return {Type::Nudge, {}, {}}; }
  static WatcherMessage write_and_ack(std::string text, AckSender ack) {
    return {Type::WriteAndAck, std::move(text), std::move(ack)};
  }
};

namespace detail {
struct WatcherQueueState {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<WatcherMessage> messages;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool stopped = false;
};
}  // namespace detail

class WatcherReceiver;

// A sending end of the watcher's queue; copies are further senders. When the last one
// is gone the watcher's thread ends.
class WatcherSender {
 public:
  WatcherSender() = default;
  WatcherSender(const WatcherSender& other);
  WatcherSender& operator=(const WatcherSender& other);
  WatcherSender(WatcherSender&& other) noexcept;
  WatcherSender& operator=(WatcherSender&& other) noexcept;
  ~WatcherSender();

  // False when the watcher has ended (or this sender is empty).
  bool send(WatcherMessage message) const;
  bool write(std::string text) const { return send(WatcherMessage::write(std::move(text))); }
  bool nudge() const { return send(WatcherMessage::nudge()); }
  // Queues the write and returns the end to wait on; nothing when the watcher has ended.
  std::optional<AckReceiver> write_and_ack(std::string text) const;
  // Ends the watcher's loop once the messages already queued are handled, even while
  // other senders remain (the program's shutdown); every later send fails.
  void stop_watcher() const;

 private:
  friend std::pair<WatcherSender, WatcherReceiver> make_watcher_queue();
  explicit WatcherSender(std::shared_ptr<detail::WatcherQueueState> state);
  void release();
  std::shared_ptr<detail::WatcherQueueState> state_;
};

// The receiving end, held by the watcher alone.
class WatcherReceiver {
 public:
  enum class Wait { Message, TimedOut, Disconnected };

  WatcherReceiver(WatcherReceiver&&) noexcept = default;
  WatcherReceiver& operator=(WatcherReceiver&&) noexcept = default;
  WatcherReceiver(const WatcherReceiver&) = delete;
  WatcherReceiver& operator=(const WatcherReceiver&) = delete;
  ~WatcherReceiver();

  // Waits until a message arrives, every sender is gone or `timeout` passes (measured
  // on the monotonic clock). Queued messages are delivered before Disconnected.
  Wait receive_for(std::chrono::milliseconds timeout, WatcherMessage& out);
  // Without waiting.
  Wait try_receive(WatcherMessage& out);

 private:
  friend std::pair<WatcherSender, WatcherReceiver> make_watcher_queue();
  explicit WatcherReceiver(std::shared_ptr<detail::WatcherQueueState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::WatcherQueueState> state_;
};

std::pair<WatcherSender, WatcherReceiver> make_watcher_queue();

// What the watcher reaches. Everything must outlive the watcher (in the program it all
// lives in the shared state until the process ends).
struct WatcherContext {
  ClipboardPort& port;
  Guarded<History>& history;
  HistoryFile& file;
  EventSink& events;
  const Clock& clock;
};

// The loop body, one turn at a time, so that tests and the simulator can drive it.
class Watcher {
 public:
  explicit Watcher(WatcherContext context) : ctx_(context) {}

  // A wait that ended with a message. A write: record the text as the program's own
  // write, write it, acknowledge a WriteAndAck whatever the outcome; no reading is made.
  // A nudge: read the clipboard as an idle tick does (without the expiry pass).
  void handle_message(WatcherMessage message);
  // A wait of `waited` that timed out: once about a minute of such waits has added up
  // (every 170th tick of 350 ms) run the expiry pass, then read the clipboard and offer
  // the reading to the history, unless the clipboard's counter still stands where the
  // history already settled its last reading (then nothing is read).
  void handle_idle_tick(std::chrono::milliseconds waited = watcher_tick);

  // How long the next wait may last: the long tick while the port's change
  // notifications are live, the short one when it has none or lost them.
  std::chrono::milliseconds tick() const;

  // One whole turn: wait up to `tick` on the queue and handle what ended the wait; a
  // nudge first waits for the clipboard to settle (handling writes meanwhile, and
  // folding further nudges into one reading). Returns false when every sender is gone
  // (the loop ends).
  bool step(WatcherReceiver& receiver, std::chrono::milliseconds tick = watcher_tick);
  // Turns of tick() each until every sender is gone.
  void run(WatcherReceiver& receiver);

  std::uint32_t idle_ticks() const { return idle_ticks_; }

 private:
  // Reads the clipboard unless the counter stands at the settled reading, and offers
  // the reading to the history.
  void read_clipboard();
  // After a nudge: waits until no message came for `nudge_settle`, then reads. False
  // when every sender went meanwhile.
  bool settle_then_read(WatcherReceiver& receiver);

  WatcherContext ctx_;
  std::uint32_t idle_ticks_ = 0;  // wraps on overflow
  std::chrono::milliseconds idle_since_expiry_{0};
  // The counter of the last reading the history has settled (seen, kept or refused, or
  // recognised as the program's own write, or passed over while paused); a blank reading
  // settles nothing, so the same clipboard is read again.
  std::optional<std::uint32_t> settled_seq_;
};

// The text of a reading as the history takes it: cut at its first NUL (the terminator
// and anything after it) and with invalid UTF-8 replaced by U+FFFD.
std::string clipboard_text(std::string_view raw);

}  // namespace larkspan
