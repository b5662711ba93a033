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

void paste_now(platform::Keyboard& keyboard) { paste_now(keyboard, keyboard.is_down(vk::control)); }

void paste_now(platform::Keyboard& keyboard, bool ctrl_held) {
  if (ctrl_held) {
    send_v(keyboard);
  } else {
    (void)send_ctrl_v(keyboard);
  }
}

void paste_then_key(platform::Keyboard& keyboard, bool ctrl_held, std::uint16_t key, bool released) {
  std::array<KeyStroke, 6> strokes{};
  std::size_t n = 0;
  if (!ctrl_held) strokes[n++] = {vk::control, true};
  strokes[n++] = {vk::v, true};
  strokes[n++] = {vk::v, false};
  if (!ctrl_held) strokes[n++] = {vk::control, false};
  strokes[n++] = {key, true};
  if (released) strokes[n++] = {key, false};
  // One batch: no other input falls between the paste and the key.
  (void)keyboard.send(std::span<const KeyStroke>(strokes.data(), n));
}

}  // namespace larkspan::desktop
