#include "paste/key_injection.h"

#include <array>

namespace larkspan::desktop {

using platform::KeyStroke;
namespace vk = platform::vk;

void send_v(platform::Keyboard& keyboard) {
  constexpr std::array<KeyStroke, 2> strokes{{{vk::v, true}, {vk::v, false}}};
  (void)keyboard.send(strokes);
}

bool send_ctrl_v(platform::Keyboard& keyboard) {
  constexpr std::array<KeyStroke, 4> strokes{
      {{vk::control, true}, {vk::v, true}, {vk::v, false}, {vk::control, false}}};
  return keyboard.send(strokes) == strokes.size();
}

void paste_now(platform::Keyboard& keyboard) {
  if (keyboard.is_down(vk::control)) {
    send_v(keyboard);
  } else {
    (void)send_ctrl_v(keyboard);
  }
}

}  // namespace larkspan::desktop
