#pragma once
// Key state, synthesised key presses (SendInput) and the double-click time.
#include <windows.h>

#include "platform/input.h"

namespace larkspan::win32 {

// One keyboard record for SendInput: the virtual key, scan code 0, KEYEVENTF_KEYUP for a
// release, time 0 (the system stamps it) and no extra information. The program's own
// events are recognised by the injected flag the system sets, never by a marker.
INPUT keyboard_input(const platform::KeyStroke& stroke);

class Win32Keyboard final : public platform::Keyboard {
 public:
  bool is_down(std::uint16_t vk) override;
  std::uint32_t send(std::span<const platform::KeyStroke> strokes) override;
  std::uint32_t double_click_ms() override;
};

}  // namespace larkspan::win32
