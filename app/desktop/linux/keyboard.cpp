#include "keyboard.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "key_symbols.h"
#include "quick/hook_procedures.h"
#include "x11.h"
#include <gtk/gtk.h>

namespace larkspan::linux_backend {

namespace vk = platform::vk;

namespace {

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

XTestKeyboard::XTestKeyboard(OwnKeyStrokes* own) : own_(own) {
  // The desktop's own setting, as GTK reads it.
  gint ms = 0;
  if (gdk_display_get_default() != nullptr) {
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
  }
  if (ms > 0) double_click_ms_ = static_cast<std::uint32_t>(ms);
}

Display* XTestKeyboard::display() {
  if (!display_) {
    display_ = std::make_unique<OwnDisplay>();
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    has_xtest_ = display_->get() != nullptr &&
                 XTestQueryExtension(display_->get(), &event_base, &error_base, &major, &minor);
  }
  return display_->get();
}

unsigned XTestKeyboard::keycode_of(std::uint16_t key) {
  const unsigned long sym = keysym_of_vk(key);
  return sym == NoSymbol ? 0 : XKeysymToKeycode(display_->get(), sym);
}

bool XTestKeyboard::keycode_down(unsigned code) {
  char keys[32] = {};
  XQueryKeymap(display_->get(), keys);
  return code != 0 && code < 256 && (keys[code / 8] & (1 << (code % 8))) != 0;
}

bool XTestKeyboard::is_down(std::uint16_t key) {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr) return false;
  if (key == vk::left_button) {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    return (mask & Button1Mask) != 0;
  }
  char keys[32] = {};
  XQueryKeymap(d, keys);
  auto pressed = [&](std::uint16_t code) {
    const unsigned keycode = keycode_of(code);
    return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
  };
  // The generic codes press the left key, but read either side.
  if (key == vk::control || key == vk::shift || key == vk::alt) {
    return platform::reads_down(key, [&](std::uint16_t code) { return code != key && pressed(code); });
  }
  return pressed(key);
}

std::uint32_t XTestKeyboard::send(std::span<const platform::KeyStroke> strokes) {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr || !has_xtest_) return 0;
  struct Code {
    unsigned keycode;
    bool down;
  };
  std::vector<Code> codes;
  for (const auto& stroke : strokes) {
    const unsigned code = keycode_of(stroke.vk);
    if (code == 0) break;
    codes.push_back({code, stroke.down});
  }
  if (own_ != nullptr) {
    // Not while the hooks hold the keyboard (own_strokes.h): they let go at the release
    // of the key that ended a hold or chose from the bubble.
    const std::int64_t until = steady_ms() + grab_wait_ms;
    while (own_->keyboard_grabbed() && steady_ms() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::int64_t wait_until = steady_ms() + held_key_wait_ms;
  std::uint32_t sent = 0;
  auto fake = [&](unsigned code, bool down) {
    if (own_ != nullptr) own_->note(code, down, steady_ms());
    return XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime) != 0;
  };
  const unsigned ctrl_code = keycode_of(vk::control);
  const unsigned right_ctrl_code = keycode_of(vk::right_control);
  auto user_ctrl_down = [&] { return keycode_down(ctrl_code) || keycode_down(right_ctrl_code); };
  bool batch_pressed_ctrl = false;
  bool ctrl_release_after_v = false;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const unsigned code = codes[i].keycode;
    const bool down = codes[i].down;
    const std::uint16_t key = strokes[i].vk;
    const bool ordinary_press = down && !desktop::quick::is_modifier(key);
    if (ordinary_press && keycode_down(code)) {
      XFlush(d);
      while (keycode_down(code) && steady_ms() < wait_until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // The user's own release of a key never ends the XTest keyboard's press of it (they
    // are different devices): a press the batch does not release is released here, or
    // the server would hold it down and repeat it.
    const bool add_release =
        ordinary_press &&
        std::none_of(codes.begin() + static_cast<std::ptrdiff_t>(i) + 1, codes.end(),
                     [&](const Code& later) { return later.keycode == code && !later.down; });
    // A V with no Ctrl of the batch's own is a paste that counts on the user's Ctrl, which
    // the caller saw down. The waits above, or the user, may have ended it since: then
    // the batch presses its own Ctrl around V, or the application would get a bare "v".
    // (Not while the user's Ctrl is down: a second press of it from this device would
    // end the user's.)
    const bool own_ctrl = key == vk::v && down && !batch_pressed_ctrl && !user_ctrl_down();
    if (own_ctrl && !fake(ctrl_code, true)) break;
    if (!fake(code, down)) break;
    ++sent;
    if (add_release) (void)fake(code, false);
    if (own_ctrl) ctrl_release_after_v = true;
    if (ctrl_release_after_v && key == vk::v && (!down || add_release)) {
      (void)fake(ctrl_code, false);
      ctrl_release_after_v = false;
    }
    if (down && (key == vk::control || key == vk::left_control || key == vk::right_control))
      batch_pressed_ctrl = true;
  }
  if (ctrl_release_after_v) (void)fake(ctrl_code, false);
  XSync(d, False);
  // A refused request shows up as an error on the connection: then nothing counts.
  if (display_->take_error() != 0) return 0;
  return sent;
}

}  // namespace larkspan::linux_backend
