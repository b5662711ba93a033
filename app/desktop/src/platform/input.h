#pragma once
// Keyboard and mouse: key state, synthesised key presses and the system-wide low-level
// hooks that quick paste uses. Keys are named by Windows virtual-key codes on every
// platform (a backend translates its own codes), so the quick-paste logic is written once.
#include <cstdint>
#include <functional>
#include <span>

namespace larkspan::platform {

namespace vk {
inline constexpr std::uint16_t left_button = 0x01;
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t alt = 0x12;  // VK_MENU
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t space = 0x20;
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t digit_1 = 0x31;
inline constexpr std::uint16_t digit_9 = 0x39;
inline constexpr std::uint16_t v = 0x56;
inline constexpr std::uint16_t left_win = 0x5B;
inline constexpr std::uint16_t right_win = 0x5C;
inline constexpr std::uint16_t pad_1 = 0x61;
inline constexpr std::uint16_t pad_9 = 0x69;
inline constexpr std::uint16_t left_shift = 0xA0;
inline constexpr std::uint16_t right_shift = 0xA1;
inline constexpr std::uint16_t left_control = 0xA2;
inline constexpr std::uint16_t right_control = 0xA3;
inline constexpr std::uint16_t left_alt = 0xA4;
inline constexpr std::uint16_t right_alt = 0xA5;
}  // namespace vk

// How the system reads a key's state: the generic Shift, Ctrl and Alt codes are down
// when either side's key (or the generic code itself) is. `held(code)` answers for one
// exact code; for the stand-ins of the key state in the simulator and the tests.
template <class Held>
bool reads_down(std::uint16_t code, const Held& held) {
  if (held(code)) return true;
  switch (code) {
    case vk::shift:
      return held(vk::left_shift) || held(vk::right_shift);
    case vk::control:
      return held(vk::left_control) || held(vk::right_control);
    case vk::alt:
      return held(vk::left_alt) || held(vk::right_alt);
    default:
      return false;
  }
}

// One synthesised key event (a press or a release of one virtual key).
struct KeyStroke {
  std::uint16_t vk = 0;
  bool down = true;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether the key (or mouse button, vk::left_button) is physically down now.
  // Any thread.
  virtual bool is_down(std::uint16_t vk) = 0;
  // Injects the strokes as one batch, in order; returns how many the system took. The
  // events carry the program's mark, so that its own hooks know them (KeyEvent::ours).
  virtual std::uint32_t send(std::span<const KeyStroke> strokes) = 0;
  // The system's double-click time in milliseconds.
  virtual std::uint32_t double_click_ms() = 0;
};

// What the low-level keyboard hook sees.
struct KeyEvent {
  std::uint16_t vk = 0;
  bool down = true;       // press (or auto-repeat) vs release
  bool injected = false;  // synthesised by some program (ours included)
  // Synthesised by this program (Keyboard::send marks its events so); implies injected.
  bool ours = false;
  std::uint32_t time_ms = 0;
};

enum class MouseAction { LeftDown, LeftUp, RightDown, RightUp, MiddleDown, MiddleUp, Wheel, Move, Other };

struct MouseEvent {
  MouseAction action = MouseAction::Other;
  std::int32_t x = 0;  // physical screen pixels
  std::int32_t y = 0;
  std::int32_t wheel = 0;  // Wheel: positive away from the user
  bool injected = false;
  std::uint32_t time_ms = 0;
};

struct HookProcedures {
  // Return true to swallow the event, false to pass it on. Called on the hook thread;
  // they must not block.
  std::function<bool(const KeyEvent&)> keyboard;
  std::function<bool(const MouseEvent&)> mouse;
  // The system had removed the hooks (Windows does so, silently, with a procedure that
  // once took longer than its time limit) and the backend has put them back: input in
  // between was never seen. Called on the hook thread.
  std::function<void()> reinstalled;
  // Whether the procedures are keeping keys beyond the press that started it: a hold
  // in progress, an open bubble, or the rest of a press they ate (its auto-repeat and
  // release). A backend that can only hold keys back by grabbing the whole keyboard (X11)
  // holds that grab while this says so, and lets go as soon as it does not. Any thread;
  // never blocks. Backends whose hooks see every event anyway do not ask.
  std::function<bool()> keeping;
  // Whether quick paste is on at all. A backend that sees keys only by grabbing them
  // (X11) holds no grab while it is not. Any thread; never blocks.
  std::function<bool()> armed;
  // Whether a hold is being timed: the press that started it is held back and not yet
  // answered (X11 leaves the keyboard frozen on it meanwhile). Any thread; never blocks.
  std::function<bool()> holding;
  // Another program took the keys quick paste needs (X11: a grab of Ctrl+V on the whole
  // screen): the backend has let go of its own and will not grab again. Hook thread.
  std::function<void()> taken_elsewhere;
};

struct HooksInstalled {
  bool keyboard = false;
  bool mouse = false;
  // The backend answers a hold that ends as an ordinary paste by letting the held-back
  // press through itself, with the keys typed after it behind it (X11: the grab's replay
  // of the original event), so the program presses nothing for it.
  bool replays_held_press = false;
};

class InputHooks {
 public:
  virtual ~InputHooks() = default;
  // Runs on the calling thread (the hook thread): installs both hooks, tells
  // `installed` which of them the system accepted, then runs the message loop that
  // delivers their events until the process ends. Returns early only when the keyboard
  // hook was refused.
  virtual void run(const HookProcedures& procedures,
                   const std::function<void(HooksInstalled)>& installed) = 0;
};

}  // namespace larkspan::platform
