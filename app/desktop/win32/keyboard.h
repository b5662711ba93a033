#pragma once
// Key state, synthesised key presses (SendInput) and the double-click time.
#include <windows.h>

#include "platform/input.h"

namespace larkspan::win32 {

// What the program puts in the extra information of every event it injects, so that its
// own hooks tell its events from other programs' injected ones (a key remapper's Ctrl
// is the user's Ctrl; the program's own paste is not).
inline constexpr ULONG_PTR own_input_mark = 0x4C4B5350;  // "LKSP"

// One keyboard record for SendInput: the virtual key, scan code 0, KEYEVENTF_KEYUP for a
// release, time 0 (the system stamps it) and the program's mark as extra information.
INPUT keyboard_input(const platform::KeyStroke& stroke);

class Win32Keyboard final : public platform::Keyboard {
 public:
  bool is_down(std::uint16_t vk) override;
  std::uint32_t send(std::span<const platform::KeyStroke> strokes) override;
  std::uint32_t double_click_ms() override;
};

}  // namespace larkspan::win32
