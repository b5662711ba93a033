#include "larkspan/watcher.h"

#include <utility>
#include <variant>

#include "larkspan/diagnostics.h"
#include "larkspan/policy.h"
#include "larkspan/unicode.h"

namespace larkspan {

// --- acknowledgement -------------------------------------------------------------

bool AckReceiver::wait_for(std::chrono::milliseconds timeout) {
  if (!future_.valid()) return true;
  return future_.wait_for(timeout) == std::future_status::ready;
}

void AckSender::send() {
  if (!promise_) return;
  try {
    promise_->set_value();
  } catch (const std::future_error&) {
    // Already sent.
  }
  promise_.reset();
}

std::pair<AckSender, AckReceiver> make_ack() {
  AckSender sender;
  sender.promise_ = std::make_shared<std::promise<void>>();
  AckReceiver receiver(sender.promise_->get_future());
  return {std::move(sender), std::move(receiver)};
}

// --- queue -------------------------------------------------------------------------

WatcherSender::WatcherSender(std::shared_ptr<detail::WatcherQueueState> state) : state_(std::move(state)) {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

WatcherSender::WatcherSender(const WatcherSender& other) : WatcherSender(other.state_) {}

WatcherSender& WatcherSender::operator=(const WatcherSender& other) {
  if (this != &other) {
    WatcherSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

WatcherSender::WatcherSender(WatcherSender&& other) noexcept : state_(std::move(other.state_)) {}

WatcherSender& WatcherSender::operator=(WatcherSender&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

WatcherSender::~WatcherSender() { release(); }

void WatcherSender::release() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->ready.notify_all();
  }
  state_.reset();
}

bool WatcherSender::send(WatcherMessage message) const {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive || state_->stopped) return false;
    state_->messages.push_back(std::move(message));
  }
  state_->ready.notify_one();
  return true;
}

std::optional<AckReceiver> WatcherSender::write_and_ack(std::string text) const {
  auto [ack, receiver] = make_ack();
  if (!send(WatcherMessage::write_and_ack(std::move(text), std::move(ack)))) return std::nullopt;
  return std::move(receiver);
}

void WatcherSender::stop_watcher() const {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->stopped = true;
  state_->ready.notify_all();
}

WatcherReceiver::~WatcherReceiver() {
  if (!state_) return;
  std::deque<WatcherMessage> left;
  {
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    left.swap(state_->messages);
  }
  // Requesters still waiting are released rather than left to their timeout.
  for (WatcherMessage& m : left) m.ack.send();
}

WatcherReceiver::Wait WatcherReceiver::receive_for(std::chrono::milliseconds timeout, WatcherMessage& out) {
  std::unique_lock lock(state_->mutex);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  state_->ready.wait_until(
      lock, deadline, [&] { return !state_->messages.empty() || state_->senders == 0 || state_->stopped; });
  if (!state_->messages.empty()) {
    out = std::move(state_->messages.front());
    state_->messages.pop_front();
    return Wait::Message;
  }
  return state_->senders == 0 || state_->stopped ? Wait::Disconnected : Wait::TimedOut;
}

WatcherReceiver::Wait WatcherReceiver::try_receive(WatcherMessage& out) {
  return receive_for(std::chrono::milliseconds(0), out);
}

std::pair<WatcherSender, WatcherReceiver> make_watcher_queue() {
  auto state = std::make_shared<detail::WatcherQueueState>();
  WatcherSender sender(state);
  WatcherReceiver receiver(std::move(state));
  return {std::move(sender), std::move(receiver)};
}

// --- the loop ----------------------------------------------------------------------

void Watcher::handle_message(WatcherMessage message) {
  if (message.type == WatcherMessage::Type::Nudge) {
    read_clipboard();
    return;
  }
  // The marker goes in before the clipboard changes; readings happen only on this
  // thread, so none can fall between the two.
  ctx_.history.with([&](History& h) { h.note_own_write(message.text); });
  settled_seq_.reset();
  Status written = ctx_.port.write_text(message.text);
  if (!written) log_line("could not write to the clipboard: " + written.error().message);
  if (message.type == WatcherMessage::Type::WriteAndAck) message.ack.send();
}

std::string clipboard_text(std::string_view raw) { return to_valid_utf8(raw.substr(0, raw.find('\0'))); }

std::chrono::milliseconds Watcher::tick() const {
  return ctx_.port.notifies_changes() ? watcher_tick_notified : watcher_tick;
}

void Watcher::handle_idle_tick(std::chrono::milliseconds waited) {
  ++idle_ticks_;
  idle_since_expiry_ += waited;
  if (idle_since_expiry_ >= expiry_every_idle) {
    idle_since_expiry_ = std::chrono::milliseconds(0);
    const std::int64_t now = ctx_.clock.now_ms();
    const std::size_t removed = ctx_.history.with([&](History& h) { return h.expire(now); });
    if (removed != 0) {
      save_history(ctx_.file, ctx_.history);
      ctx_.events.emit("clip:changed", nullptr);
    }
  }
  read_clipboard();
}

void Watcher::read_clipboard() {
  if (settled_seq_ && ctx_.port.sequence() == settled_seq_) return;
  settled_seq_.reset();
  Reading reading = ctx_.port.read();
  if (!reading.text) {
    // Something other than text (or nothing) may be on the clipboard now.
    ctx_.history.with([&](History& h) { h.no_text_on_clipboard(reading.seq); });
    return;
  }
  const std::string text = clipboard_text(*reading.text);
  const std::int64_t now = ctx_.clock.now_ms();
  const auto [outcome, settled] = ctx_.history.with([&](History& h) {
    const AddOutcome added = h.add(text, reading.seq, reading.opt_out, now);
    const LastSeen& seen = h.last_seen();
    const auto* observed = std::get_if<Observed>(&seen);
    const auto* own = std::get_if<OwnWrite>(&seen);
    return std::pair{added, (observed && observed->seq == reading.seq) || (own && own->text == text)};
  });
  if (settled) settled_seq_ = reading.seq;
  switch (outcome.type) {
    case AddOutcome::Type::Added:
      save_history(ctx_.file, ctx_.history);
      ctx_.events.emit("clip:changed", nullptr);
      break;
    case AddOutcome::Type::Refused:
      // The page learns whether it may offer to keep the text, never the text itself.
      ctx_.events.emit("clip:refused", {{"reason", sentence(outcome.refusal)},
                                        {"canKeep", can_keep_anyway(outcome.refusal)}});
      break;
    case AddOutcome::Type::Ignored:
      break;
  }
}

bool Watcher::step(WatcherReceiver& receiver, std::chrono::milliseconds tick) {
  WatcherMessage message;
  switch (receiver.receive_for(tick, message)) {
    case WatcherReceiver::Wait::Message:
      if (message.type == WatcherMessage::Type::Nudge) return settle_then_read(receiver);
      handle_message(std::move(message));
      return true;
    case WatcherReceiver::Wait::TimedOut:
      handle_idle_tick(tick);
      return true;
    case WatcherReceiver::Wait::Disconnected:
      break;
  }
  return false;
}

bool Watcher::settle_then_read(WatcherReceiver& receiver) {
  const auto give_up = std::chrono::steady_clock::now() + nudge_settle_max;
  while (std::chrono::steady_clock::now() < give_up) {
    WatcherMessage next;
    switch (receiver.receive_for(nudge_settle, next)) {
      case WatcherReceiver::Wait::Message:
        // A write goes out at once (a paste waits for it); its own change notification
        // comes back as a nudge and the reading sees the program's own text.
        if (next.type != WatcherMessage::Type::Nudge) handle_message(std::move(next));
        continue;
      case WatcherReceiver::Wait::TimedOut:
        read_clipboard();
        return true;
      case WatcherReceiver::Wait::Disconnected:
        return false;
    }
  }
  read_clipboard();
  return true;
}

void Watcher::run(WatcherReceiver& receiver) {
  // The clipboard as the program finds it, read at once: the first reading is then the
  // state at the start (which the history passes over when it holds that text already),
  // never a copy the user makes before the first tick.
  read_clipboard();
  while (step(receiver, tick())) {}
}

}  // namespace larkspan
