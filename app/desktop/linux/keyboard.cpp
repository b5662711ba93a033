#include "keyboard.h"

#include "x11.h"
#include <gtk/gtk.h>

namespace larkspan::linux_backend {

namespace vk = platform::vk;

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
  KeySym sym = NoSymbol;
  switch (key) {
    case vk::control:
    case vk::left_control:
      sym = XK_Control_L;
      break;
    case vk::right_control:
      sym = XK_Control_R;
      break;
    case vk::shift:
      sym = XK_Shift_L;
      break;
    case vk::alt:
      sym = XK_Alt_L;
      break;
    case vk::left_win:
      sym = XK_Super_L;
      break;
    case vk::right_win:
      sym = XK_Super_R;
      break;
    case vk::escape:
      sym = XK_Escape;
      break;
    case vk::insert:
      sym = XK_Insert;
      break;
    default:
      if (key >= 'A' && key <= 'Z')
        sym = XK_a + (key - 'A');
      else if (key >= '0' && key <= '9')
        sym = XK_0 + (key - '0');
  }
  return sym == NoSymbol ? 0 : XKeysymToKeycode(display_->get(), sym);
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
  auto pressed = [&](unsigned code) { return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0; };
  if (key == vk::control)
    return pressed(keycode_of(vk::left_control)) || pressed(keycode_of(vk::right_control));
  if (key == vk::left_win || key == vk::right_win) return pressed(keycode_of(key));
  return pressed(keycode_of(key));
}

std::uint32_t XTestKeyboard::send(std::span<const platform::KeyStroke> strokes) {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr || !has_xtest_) return 0;
  std::uint32_t sent = 0;
  for (const auto& stroke : strokes) {
    unsigned code = keycode_of(stroke.vk);
    if (code == 0) break;
    if (!XTestFakeKeyEvent(d, code, stroke.down ? True : False, CurrentTime)) break;
    ++sent;
  }
  XSync(d, False);
  // A refused request shows up as an error on the connection: then nothing counts.
  if (display_->take_error() != 0) return 0;
  return sent;
}

std::uint32_t XTestKeyboard::double_click_ms() {
  // The desktop's own setting, as GTK reads it (only asked on the main thread).
  gint ms = 400;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-double-click-time", &ms, nullptr);
  }
  return ms > 0 ? static_cast<std::uint32_t>(ms) : 400u;
}

}  // namespace larkspan::linux_backend
