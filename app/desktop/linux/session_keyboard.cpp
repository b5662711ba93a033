#include "session_keyboard.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <vector>

namespace larkspan::linux_backend {

namespace vk = platform::vk;

std::uint32_t input_code_of(std::uint16_t key) {
  switch (key) {
    case vk::control:
    case vk::left_control:
      return KEY_LEFTCTRL;
    case vk::right_control:
      return KEY_RIGHTCTRL;
    case vk::shift:
    case vk::left_shift:
      return KEY_LEFTSHIFT;
    case vk::right_shift:
      return KEY_RIGHTSHIFT;
    case vk::alt:
    case vk::left_alt:
      return KEY_LEFTALT;
    case vk::insert:
      return KEY_INSERT;
    case vk::enter:
      return KEY_ENTER;
    case vk::escape:
      return KEY_ESC;
    case vk::v:
      return KEY_V;
    default:
      return 0;
  }
}

std::uint32_t keysym_of(std::uint16_t key) {
  switch (key) {
    case vk::control:
    case vk::left_control:
      return XK_Control_L;
    case vk::right_control:
      return XK_Control_R;
    case vk::shift:
    case vk::left_shift:
      return XK_Shift_L;
    case vk::right_shift:
      return XK_Shift_R;
    case vk::alt:
    case vk::left_alt:
      return XK_Alt_L;
    case vk::insert:
      return XK_Insert;
    case vk::enter:
      return XK_Return;
    case vk::escape:
      return XK_Escape;
    case vk::v:
      return XK_v;
    default:
      return 0;
  }
}

std::uint32_t SessionKeyboard::send(std::span<const platform::KeyStroke> strokes) {
  if (wayland_ == nullptr || foreground_.foreground_window() != 0) return x11_.send(strokes);
  // A Wayland application has the focus.
  if (!wayland_->has_virtual_keyboard()) {
    if (portal_ == nullptr) return 0;
    std::vector<KeysymStroke> keysyms;
    for (const auto& stroke : strokes) {
      std::uint32_t keysym = keysym_of(stroke.vk);
      if (keysym == 0) break;
      keysyms.push_back({keysym, stroke.down});
    }
    return portal_->send(keysyms);
  }
  std::vector<WaylandKey> keys;
  for (const auto& stroke : strokes) {
    std::uint32_t code = input_code_of(stroke.vk);
    if (code == 0) break;
    keys.push_back({code, stroke.down});
  }
  return wayland_->send_keys(keys);
}

}  // namespace larkspan::linux_backend
