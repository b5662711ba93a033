#include "keyboard.h"

#include <vector>

namespace larkspan::win32 {

INPUT keyboard_input(const platform::KeyStroke& stroke) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = stroke.vk;
  input.ki.wScan = 0;
  input.ki.dwFlags = stroke.down ? 0 : KEYEVENTF_KEYUP;
  input.ki.time = 0;
  input.ki.dwExtraInfo = own_input_mark;
  return input;
}

bool Win32Keyboard::is_down(std::uint16_t vk) {
  return (static_cast<unsigned short>(::GetAsyncKeyState(vk)) & 0x8000u) != 0;
}

std::uint32_t Win32Keyboard::send(std::span<const platform::KeyStroke> strokes) {
  if (strokes.empty()) return 0;
  std::vector<INPUT> inputs;
  inputs.reserve(strokes.size());
  for (const auto& stroke : strokes) inputs.push_back(keyboard_input(stroke));
  // One call, so no other input can fall between the records.
  return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

std::uint32_t Win32Keyboard::double_click_ms() { return ::GetDoubleClickTime(); }

}  // namespace larkspan::win32
