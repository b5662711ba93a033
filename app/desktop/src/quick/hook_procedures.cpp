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

// The modifiers as the procedure reads them, in the order Ctrl, Shift, Alt, left
// Windows key and, only while Alt and the left Windows key are up, the right one.
struct Modifiers {
  bool plain_ctrl = false;  // Ctrl down, Alt up, neither Windows key down (AltGr is not)
  bool shift = false;
};

Modifiers read_modifiers(platform::Keyboard& keys) {
  const bool ctrl = keys.is_down(key::control);
  const bool shift = keys.is_down(key::shift);
  const bool alt = keys.is_down(key::alt);
  const bool left_win = keys.is_down(key::left_win);
  const bool right_win = !alt && !left_win && keys.is_down(key::right_win);
  return {ctrl && !alt && !left_win && !right_win, shift};
}

bool idle(const KeyEvent& e, const Modifiers& m, QuickValues& v, QuickSink& sink) {
  if (e.vk != key::v) return false;
  if (!e.down) {
    if (v.swallow_v_while_idle.exchange(false)) return true;
    return v.swallow_next_v_release.exchange(false);
  }
  if (v.swallow_v_while_idle.load()) return true;
  const std::uint8_t mode = v.mode.load();
  if (m.plain_ctrl && mode == mode_hold && !m.shift) {
    v.set_phase(QuickPhase::Holding);
    v.v_down.store(true);
    send(sink, Kind::HoldStarted);
    return true;
  }
  if (m.plain_ctrl && mode == mode_chord && m.shift) {
    v.set_phase(QuickPhase::Open);
    v.v_down.store(true);
    send(sink, Kind::ChordPressed);
    return true;
  }
  return false;
}

bool holding(const KeyEvent& e, QuickValues& v, QuickSink& sink) {
  if (e.vk == key::v) {
    if (e.down) return true;  // auto-repeat while V is held
    v.set_phase(QuickPhase::Idle);
    v.v_down.store(false);
    send(sink, Kind::Tap);
    return true;
  }
  if (e.down) {
    if (is_modifier(e.vk)) return false;
    // The key reaches the application; the held-back V becomes an ordinary paste.
    v.set_phase(QuickPhase::Idle);
    v.swallow_next_v_release.store(true);
    send(sink, Kind::Tap);
    return false;
  }
  if (is_ctrl(e.vk)) {
    v.set_phase(QuickPhase::Idle);
    v.swallow_next_v_release.store(true);
    send(sink, Kind::CtrlReleasedEarly);
  }
  return false;
}

// A key the open bubble does not use: it closes the bubble and reaches the application.
bool close_and_pass(QuickValues& v, QuickSink& sink) {
  v.set_phase(QuickPhase::Idle);
  send(sink, Kind::Cancel);
  return false;
}

bool open_press(const KeyEvent& e, const Modifiers& m, QuickValues& v, QuickSink& sink) {
  const bool let_go = v.let_go.load();
  const std::uint16_t vk = e.vk;
  if (vk == key::v) {
    if (v.v_down.exchange(true)) return true;  // auto-repeat
    send(sink, !let_go ? Kind::ChooseLit : m.shift ? Kind::Previous : Kind::Next);
    return true;
  }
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
      send(sink, Kind::ChooseLit);
      return true;
    case key::space:
      if (let_go) return close_and_pass(v, sink);
      send(sink, Kind::ChooseLit);
      return true;
    case key::escape:
      send(sink, Kind::Cancel);
      return true;
    default:
      break;
  }
  if (vk >= key::digit_1 && vk <= key::digit_9) {
    send(sink, Kind::ChooseAt, vk - key::digit_1);
    return true;
  }
  if (vk >= key::pad_1 && vk <= key::pad_9) {
    send(sink, Kind::ChooseAt, vk - key::pad_1);
    return true;
  }
  if (is_modifier(vk)) return false;
  return close_and_pass(v, sink);
}

bool open_release(const KeyEvent& e, platform::Keyboard& keys, QuickValues& v, QuickSink& sink) {
  if (e.vk == key::v) {
    v.v_down.store(false);
    return true;
  }
  if (is_ctrl(e.vk) && v.let_go.load()) {
    // Letting go of the last Ctrl chooses; the other side's Ctrl still down does not.
    bool other_down = false;
    if (e.vk == key::left_control) other_down = keys.is_down(key::right_control);
    if (e.vk == key::right_control) other_down = keys.is_down(key::left_control);
    if (!other_down) send(sink, Kind::ChooseLit);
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

bool keyboard_procedure(const KeyEvent& event, platform::Keyboard& keys, QuickValues& values,
                        QuickSink& sink) {
  // Every injected event (ours or another program's) passes untouched, and with quick
  // paste off nothing else is looked at.
  if (event.injected || values.mode.load() == mode_off) return false;
  const Modifiers modifiers = read_modifiers(keys);
  switch (values.current_phase()) {
    case QuickPhase::Idle:
      return idle(event, modifiers, values, sink);
    case QuickPhase::Holding:
      return holding(event, values, sink);
    case QuickPhase::Open:
      return event.down ? open_press(event, modifiers, values, sink)
                        : open_release(event, keys, values, sink);
  }
  return false;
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
