#include "quick/hook_procedures.h"

#include <cstdlib>

namespace larkspan::desktop::quick {
namespace {

using Kind = QuickEvent::Kind;
using platform::KeyEvent;
using platform::MouseAction;
using platform::MouseEvent;

namespace key = platform::vk;

bool is_ctrl(std::uint16_t vk) {
  return vk == key::control || vk == key::left_control || vk == key::right_control;
}

void send(QuickSink& sink, Kind kind, std::uint64_t index = 0) { sink.send(QuickEvent{kind, index}); }

// The modifiers as the procedure's own record has them: the events it saw, the user's
// and other programs' injected ones alike (a key remapper's Ctrl is a Ctrl), never the
// system's key state.
struct Modifiers {
  bool plain_ctrl = false;  // Ctrl down, Alt up, neither Windows key down (AltGr is not)
  bool shift = false;
  bool alt_or_win = false;  // a system shortcut is being typed
};

Modifiers read_modifiers(const KeyRecord& keys) {
  const bool ctrl = keys.is_down(key::control);
  const bool shift = keys.is_down(key::shift);
  const bool alt = keys.is_down(key::alt);
  const bool win = keys.is_down(key::left_win) || keys.is_down(key::right_win);
  return {ctrl && !alt && !win, shift, alt || win};
}

// `repeat`: the key was already down, so this press is its auto-repeat.
bool idle(const KeyEvent& e, bool repeat, const Modifiers& m, QuickValues& v, QuickSink& sink) {
  // The rest of a press that was eaten (V after the bubble closed, after a tap ended by
  // another key or by Ctrl let go early) is eaten too: its auto-repeat must neither reach
  // the application nor start another hold.
  if (v.keys.eaten(e.vk)) return true;
  if (e.vk != key::v || !e.down || repeat) return false;
  // Another program's synthetic Ctrl+V is never intercepted, and no hold starts while
  // the bubble could not be shown.
  if (e.injected || !v.page_ready.load()) return false;
  const std::uint8_t mode = v.mode.load();
  if (m.plain_ctrl && mode == mode_hold && !m.shift) {
    v.set_phase(QuickPhase::Holding);
    v.keys.eat(key::v);
    send(sink, Kind::HoldStarted);
    return true;
  }
  if (m.plain_ctrl && mode == mode_chord && m.shift) {
    v.set_phase(QuickPhase::Open);
    v.keys.eat(key::v);
    send(sink, Kind::ChordPressed);
    return true;
  }
  return false;
}

// A key the open bubble does not use: it closes the bubble and reaches the application.
bool close_and_pass(QuickValues& v, QuickSink& sink) {
  v.set_phase(QuickPhase::Idle);
  send(sink, Kind::Cancel);
  return false;
}

// A press the bubble takes to choose or cancel: the rest of it (auto-repeat, release)
// stays away from the application after the bubble has closed.
bool eat(QuickValues& v, std::uint16_t vk, QuickSink& sink, Kind kind, std::uint64_t index = 0) {
  v.keys.eat(vk);
  send(sink, kind, index);
  return true;
}

bool open_press(const KeyEvent& e, const Modifiers& m, QuickValues& v, QuickSink& sink) {
  const std::uint16_t vk = e.vk;
  if (v.keys.eaten(vk)) return true;  // auto-repeat of a press the bubble took
  if (is_modifier(vk)) return false;
  // Alt+Tab, Win+Left, Alt+Enter...: the system's shortcuts are not the bubble's keys.
  if (m.alt_or_win) return close_and_pass(v, sink);
  const bool let_go = v.let_go.load();
  if (vk == key::v)
    return eat(v, vk, sink, !let_go ? Kind::ChooseLit : m.shift ? Kind::Previous : Kind::Next);
  switch (vk) {
    case key::tab:
    case key::right:
    case key::down:
      send(sink, Kind::Next);
      return true;
    case key::left:
    case key::up:
      send(sink, Kind::Previous);
      return true;
    case key::home:
      send(sink, Kind::First);
      return true;
    case key::end:
      send(sink, Kind::Last);
      return true;
    case key::enter:
      return eat(v, vk, sink, Kind::ChooseLit);
    case key::space:
      if (let_go) return close_and_pass(v, sink);
      return eat(v, vk, sink, Kind::ChooseLit);
    case key::escape:
      return eat(v, vk, sink, Kind::Cancel);
    default:
      break;
  }
  if (vk >= key::digit_1 && vk <= key::digit_9) return eat(v, vk, sink, Kind::ChooseAt, vk - key::digit_1);
  if (vk >= key::pad_1 && vk <= key::pad_9) return eat(v, vk, sink, Kind::ChooseAt, vk - key::pad_1);
  return close_and_pass(v, sink);
}

bool open_release(const KeyEvent& e, QuickValues& v, QuickSink& sink) {
  if (v.keys.eaten(e.vk)) return true;  // V, and the keys that chose or cancelled
  if (is_ctrl(e.vk) && v.let_go.load()) {
    // Letting go of the last Ctrl chooses; the other side's Ctrl still down does not.
    bool other_down = false;
    if (e.vk == key::left_control) other_down = v.keys.held(key::right_control);
    if (e.vk == key::right_control) other_down = v.keys.held(key::left_control);
    if (!other_down) send(sink, Kind::ChooseLit);
  }
  return false;
}

bool holding(const KeyEvent& e, const Modifiers& m, QuickValues& v, QuickSink& sink) {
  if (e.vk == key::v && e.down) return true;  // auto-repeat while V is held
  // V let go, another key pressed or Ctrl let go: the held-back V was an ordinary paste.
  const bool ends = e.vk == key::v || (e.down && !is_modifier(e.vk)) || (!e.down && is_ctrl(e.vk));
  if (!ends) return false;
  // The worker opened the bubble a moment ago: the key is the open bubble's.
  if (!v.leave_holding()) return e.down ? open_press(e, m, v, sink) : open_release(e, v, sink);
  if (v.replays_held.load()) {
    // The backend lets the held-back V through itself, as it was pressed, and this key
    // behind it: nothing is kept back and nothing is pressed for it.
    v.keys.spare(key::v);
    send(sink, Kind::Tap);
    return false;
  }
  if (e.vk == key::v) {
    send(sink, Kind::Tap);
    return true;
  }
  if (e.down) {
    // The held-back V becomes an ordinary paste, and this key is held back too: the
    // worker presses it after the paste, so the application gets them in the order they
    // were typed (Ctrl+V then Ctrl+Enter must not send before it pastes). V stays eaten.
    send(sink, Kind::TapBeforeKey, e.vk);
    return true;
  }
  send(sink, Kind::CtrlReleasedEarly);
  return false;
}

bool decide(const KeyEvent& event, bool repeat, QuickValues& values, QuickSink& sink) {
  // With quick paste off nothing is looked at, but the rest of a press already eaten
  // stays eaten.
  if (values.mode.load() == mode_off) return values.keys.eaten(event.vk);
  const Modifiers modifiers = read_modifiers(values.keys);
  switch (values.current_phase()) {
    case QuickPhase::Idle:
      return idle(event, repeat, modifiers, values, sink);
    case QuickPhase::Holding:
      return holding(event, modifiers, values, sink);
    case QuickPhase::Open:
      return event.down ? open_press(event, modifiers, values, sink) : open_release(event, values, sink);
  }
  return false;
}

}  // namespace

bool is_modifier(std::uint16_t vk) {
  switch (vk) {
    case key::control:
    case key::left_control:
    case key::right_control:
    case key::shift:
    case key::left_shift:
    case key::right_shift:
    case key::alt:
    case key::left_alt:
    case key::right_alt:
    case key::left_win:
    case key::right_win:
      return true;
    default:
      return false;
  }
}

bool keyboard_procedure(const KeyEvent& event, QuickValues& values, QuickSink& sink) {
  // The program's own injections (its pastes, a held-back key pressed after one) pass
  // untouched and are not recorded: they are not the user's keys.
  if (event.ours) return false;
  const bool repeat = event.down && values.keys.held(event.vk);
  const bool swallow = decide(event, repeat, values, sink);
  values.keys.note(event.vk, event.down);
  return swallow;
}

void hooks_reinstalled(QuickValues& values, QuickSink& sink) {
  values.keys.clear();
  if (values.current_phase() != QuickPhase::Idle) {
    values.set_phase(QuickPhase::Idle);
    send(sink, Kind::Cancel);
  }
}

bool completes_double_click(std::uint32_t last_time, std::int32_t last_x, std::int32_t last_y,
                            std::uint32_t time, std::int32_t x, std::int32_t y,
                            std::uint32_t double_click_ms) {
  const std::int64_t dx = std::int64_t{x} - last_x;
  const std::int64_t dy = std::int64_t{y} - last_y;
  const std::uint32_t elapsed = time - last_time;  // wraps like the stamps do
  return std::llabs(dx) <= 5 && std::llabs(dy) <= 5 && elapsed <= double_click_ms;
}

bool mouse_procedure(const MouseEvent& event, platform::Keyboard& keys, QuickValues& v, QuickSink& sink) {
  // Other programs' synthetic mouse events neither steer nor close the bubble.
  if (event.injected) return false;
  if (event.action == MouseAction::RightUp && v.swallow_next_right_release.exchange(false)) {
    return true;
  }
  if (v.current_phase() != QuickPhase::Open) return false;

  const std::int32_t left = v.bubble_left.load();
  const std::int32_t top = v.bubble_top.load();
  const std::int32_t right = v.bubble_right.load();
  const std::int32_t bottom = v.bubble_bottom.load();
  // A zero rectangle (not placed yet) has no inside.
  const bool inside = left <= event.x && event.x < right && top <= event.y && event.y < bottom;
  const std::uint8_t close = v.close.load();

  switch (event.action) {
    case MouseAction::Wheel:
      // Anywhere on the screen: the window under the pointer does not scroll meanwhile.
      send(sink, event.wheel < 0 ? Kind::Next : Kind::Previous);
      return true;
    case MouseAction::LeftDown:
      if (inside) return false;  // the bubble's page handles the click
      if (close == close_outside) return close_and_pass(v, sink);
      if (close == close_double) {
        if (completes_double_click(v.last_left_time.load(), v.last_left_x.load(), v.last_left_y.load(),
                                   event.time_ms, event.x, event.y, keys.double_click_ms())) {
          v.set_phase(QuickPhase::Idle);
          send(sink, Kind::Cancel);
        }
        v.last_left_time.store(event.time_ms);
        v.last_left_x.store(event.x);
        v.last_left_y.store(event.y);
      }
      return false;
    case MouseAction::RightDown:
      if (close == close_right) {
        v.set_phase(QuickPhase::Idle);
        send(sink, Kind::Cancel);
        if (!inside) return false;
        // The bubble shows no context menu: neither the press nor its release reach it.
        v.swallow_next_right_release.store(true);
        return true;
      }
      if (close == close_outside && !inside) return close_and_pass(v, sink);
      return false;
    case MouseAction::MiddleDown:
      if (close == close_outside && !inside) return close_and_pass(v, sink);
      return false;
    default:
      // Moves, releases, X buttons, the horizontal wheel. A closing click is always
      // passed on, so the window under the pointer receives it as usual.
      return false;
  }
}

}  // namespace larkspan::desktop::quick
