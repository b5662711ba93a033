#include "quick/quick_worker.h"

#include <limits>
#include <vector>
#include <thread>

#include "app/app.h"
#include "larkspan/diagnostics.h"
#include "paste/auto_paste.h"
#include "paste/key_injection.h"
#include "quick/bubble.h"
#include "quick/quick_paste.h"

namespace larkspan::desktop::quick {
namespace {

using Kind = QuickEvent::Kind;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::int64_t steady_ms() {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

steady_clock::time_point at(std::int64_t ms) { return steady_clock::time_point(milliseconds(ms)); }

}  // namespace

std::vector<platform::KeyStroke> ordinary_paste_strokes(const KeyRecord& keys, bool ctrl_held,
                                                        std::uint16_t then, bool then_released) {
  namespace vk = platform::vk;
  using platform::KeyStroke;
  // The held-back V was pressed with Ctrl alone. Shift, Alt or a Windows key the user
  // pressed since belongs to the keys after it, not to the V: Ctrl+Shift+V is another
  // shortcut (this program's own window's, by default). So they are let go around the V
  // and pressed again after it, since the user still holds them.
  std::vector<std::uint16_t> lifted;
  for (std::uint16_t code : {vk::shift, vk::left_shift, vk::right_shift, vk::alt, vk::left_alt, vk::right_alt,
                             vk::left_win, vk::right_win}) {
    if (keys.held(code)) lifted.push_back(code);
  }
  std::vector<KeyStroke> strokes;
  strokes.reserve(2 * lifted.size() + 6);
  for (std::uint16_t code : lifted) strokes.push_back({code, false});
  if (!ctrl_held) strokes.push_back({vk::control, true});
  strokes.push_back({vk::v, true});
  strokes.push_back({vk::v, false});
  if (!ctrl_held) strokes.push_back({vk::control, false});
  for (std::uint16_t code : lifted) strokes.push_back({code, true});
  if (then != 0) {
    strokes.push_back({then, true});
    if (then_released) strokes.push_back({then, false});
  }
  return strokes;
}

QuickWorker::Waiting QuickWorker::waiting() const {
  switch (state_) {
    case State::Holding:
    case State::Opening:
      return Waiting::EventOrDeadline;
    case State::AwaitingAck:
      return Waiting::Ack;
    case State::Settling:
      return Waiting::Deadline;
    case State::Ready:
      break;
  }
  return Waiting::Event;
}

std::optional<std::int64_t> QuickWorker::deadline() const {
  if (state_ == State::Ready) return std::nullopt;
  return deadline_;
}

void QuickWorker::on_event(const QuickEvent& event, std::int64_t now) {
  if (state_ == State::Holding) {
    state_ = State::Ready;
    deadline_.reset();
    // The user's Ctrl is still down after a tap: V alone completes an ordinary Ctrl+V.
    // After Ctrl went up early the whole sequence is needed. Anything else ends the hold.
    if (event.kind == Kind::Tap || event.kind == Kind::CtrlReleasedEarly ||
        event.kind == Kind::TapBeforeKey) {
      paste_ordinary(event);
    }
    return;
  }
  if (state_ == State::Opening &&
      (app_.quick.values.bubble_placed() || app_.quick.values.current_phase() != QuickPhase::Open)) {
    // Shown, or closed before it could be: the time limit is over.
    state_ = State::Ready;
    deadline_.reset();
  }
  if (state_ == State::Ready || state_ == State::Opening) handle(event, now);
}

void QuickWorker::open(std::string_view trigger, std::int64_t now) {
  if (!app_.quick.values.page_ready.load()) {
    // The page went away during the hold: nothing opens, and the held-back Ctrl+V is an
    // ordinary paste.
    // (A backend that replays the held-back press lets it through on seeing Idle.)
    app_.quick.values.set_phase(QuickPhase::Idle);
    if (trigger == "hold" && !app_.quick.values.replays_held.load())
      paste_now(app_.platform.keyboard, app_.quick.ctrl_held());
    return;
  }
  if (!open_bubble(app_, trigger)) return;
  state_ = State::Opening;
  deadline_ = now + show_limit_ms;
}

void QuickWorker::not_shown() {
  state_ = State::Ready;
  deadline_.reset();
  QuickValues& values = app_.quick.values;
  if (values.current_phase() != QuickPhase::Open || values.bubble_placed() || !lit_index(app_)) return;
  log_line("quick paste: the bubble was not shown within " + std::to_string(show_limit_ms) +
           " ms (its page did not answer); pasted the ordinary way");
  hide_bubble(app_);
  paste_now(app_.platform.keyboard, app_.quick.ctrl_held());
}

void QuickWorker::handle(const QuickEvent& event, std::int64_t now) {
  switch (event.kind) {
    case Kind::HoldStarted: {
      state_ = State::Holding;
      const std::int64_t hold = app_.quick.values.hold_ms.load();
      // A deadline that cannot be represented: wait for the next event without one.
      if (now <= std::numeric_limits<std::int64_t>::max() - hold) {
        deadline_ = now + hold;
      } else {
        deadline_.reset();
      }
      return;
    }
    case Kind::Tap:
    case Kind::CtrlReleasedEarly:
    case Kind::TapBeforeKey:
      paste_ordinary(event);
      return;
    case Kind::ChordPressed:
      open("chord", now);
      return;
    case Kind::Next:
    case Kind::Previous:
    case Kind::First:
    case Kind::Last:
    case Kind::HoverAt:
      move_lit(app_, event);
      return;
    case Kind::ChooseLit:
      if (auto lit = lit_index(app_)) choose(*lit, now);
      return;
    case Kind::ChooseAt:
      choose(event.index, now);
      return;
    case Kind::Cancel:
      hide_bubble(app_);
      return;
  }
}

void QuickWorker::paste_ordinary(const QuickEvent& event) {
  const QuickValues& values = app_.quick.values;
  // The backend let the held-back V through itself, as it was pressed.
  if (values.replays_held.load()) return;
  std::vector<platform::KeyStroke> strokes;
  switch (event.kind) {
    case Kind::Tap:
      strokes = ordinary_paste_strokes(values.keys, true, 0, false);
      break;
    case Kind::CtrlReleasedEarly:
      strokes = ordinary_paste_strokes(values.keys, false, 0, false);
      break;
    case Kind::TapBeforeKey: {
      // The key the hook held back goes after the paste; if the user has already let it
      // go (the release passed while it was held back), its release goes too, so that it
      // is not left down in the application.
      const auto key = static_cast<std::uint16_t>(event.index);
      strokes = ordinary_paste_strokes(values.keys, app_.quick.ctrl_held(), key, !values.keys.held(key));
      break;
    }
    default:
      return;
  }
  // One batch: no other input falls between the paste and the key.
  (void)app_.platform.keyboard.send(strokes);
}

void QuickWorker::choose(std::uint64_t index, std::int64_t now) {
  auto written = write_choice(app_, index);
  if (!written) return;
  state_ = State::AwaitingAck;
  ack_.emplace(std::move(written->written));
  target_ = written->target;
  deadline_ = now + write_ack_wait_ms;
}

void QuickWorker::on_deadline(std::int64_t now) {
  switch (state_) {
    case State::Holding:
      state_ = State::Ready;
      deadline_.reset();
      // Exactly one of opening and an ordinary paste happens: a tap the hook has just
      // sent is handled by the loop next.
      if (app_.quick.values.open_from_holding()) open("hold", now);
      return;
    case State::Opening:
      not_shown();
      return;
    case State::AwaitingAck:
      // A time-out is treated like the acknowledgement: paste whatever the clipboard holds.
      after_write(now);
      return;
    case State::Settling:
      state_ = State::Ready;
      deadline_.reset();
      press_paste_keys(app_.platform.keyboard, paste_keys_, app_.quick.ctrl_held());
      return;
    case State::Ready:
      return;
  }
}

void QuickWorker::on_ack(std::int64_t now) {
  if (state_ == State::AwaitingAck) after_write(now);
}

void QuickWorker::after_write(std::int64_t now) {
  ack_.reset();
  platform::Foreground& foreground = app_.platform.foreground;
  const platform::NativeWindow target = std::exchange(target_, 0);
  const platform::NativeWindow front = foreground.foreground_window();
  // A terminal pastes with other keys than Ctrl+V; the window that gets the paste tells.
  const platform::NativeWindow into = target != 0 ? target : front;
  paste_keys_ = into != 0 ? paste_keys_into(app_, into) : PasteKeys::CtrlV;
  if (target != 0 && target != front) {
    foreground.set_foreground_window(target);
    state_ = State::Settling;
    deadline_ = now + focus_settle_ms;
    return;
  }
  state_ = State::Ready;
  deadline_.reset();
  press_paste_keys(app_.platform.keyboard, paste_keys_, app_.quick.ctrl_held());
}

bool QuickWorker::settle(QuickChannel& channel, std::int64_t now) {
  bool handled = false;
  for (;;) {
    QuickEvent event;
    switch (waiting()) {
      case Waiting::Event:
        if (!channel.try_receive(event)) return handled;
        on_event(event, now);
        break;
      case Waiting::EventOrDeadline:
        if (channel.try_receive(event)) {
          on_event(event, now);
        } else if (deadline_ && now >= *deadline_) {
          on_deadline(now);
        } else {
          return handled;
        }
        break;
      case Waiting::Ack:
        if (ack_->wait_for(milliseconds(0))) {
          on_ack(now);
        } else if (now >= *deadline_) {
          on_deadline(now);
        } else {
          return handled;
        }
        break;
      case Waiting::Deadline:
        if (now < *deadline_) return handled;
        on_deadline(now);
        break;
    }
    handled = true;
  }
}

void QuickWorker::run(QuickChannel& channel) {
  for (;;) {
    QuickEvent event;
    switch (waiting()) {
      case Waiting::Event:
      case Waiting::EventOrDeadline: {
        std::optional<steady_clock::time_point> until;
        if (auto d = deadline()) until = at(*d);
        switch (channel.receive(event, until)) {
          case QuickChannel::Got::Event:
            on_event(event, steady_ms());
            break;
          case QuickChannel::Got::TimedOut:
            on_deadline(steady_ms());
            break;
          case QuickChannel::Got::Closed:
            return;
        }
        break;
      }
      case Waiting::Ack: {
        const std::int64_t left = std::max<std::int64_t>(0, *deadline_ - steady_ms());
        if (ack_->wait_for(milliseconds(left))) {
          on_ack(steady_ms());
        } else {
          on_deadline(steady_ms());
        }
        break;
      }
      case Waiting::Deadline:
        std::this_thread::sleep_until(at(*deadline_));
        on_deadline(steady_ms());
        break;
    }
  }
}

}  // namespace larkspan::desktop::quick
