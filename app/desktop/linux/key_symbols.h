#pragma once
// Key names and X key symbols: the key names of canonical shortcut specs ("V", "7", "F5",
// "Space", "Backquote", ...) as X key symbols (which are also GDK key values), and the
// translation between key symbols and the virtual-key codes the quick-paste procedures
// are written in (platform::vk). Pure functions: no X connection.
#include <cstdint>
#include <string>

namespace larkspan::linux_backend {

// NoSymbol (0) for a name that is not a key of the grammar.
unsigned long keysym_of(const std::string& key);

// The virtual-key code of a key, from the symbols of its first group: `level0` without
// Shift, `level1` with it. The unshifted symbol names the key, except where only the
// shifted one is a digit (the digit row of AZERTY layouts, where "1" is Shift+&). The
// keypad follows Num Lock as a Windows keyboard does: with it on, its digits are the
// pad digits; with it off, the same keys are Home, End, the arrows... Left and right
// modifiers get their own codes; AltGr counts as the right Alt. 0 for a key the
// procedures have no name for.
std::uint16_t vk_of_keysyms(unsigned long level0, unsigned long level1, bool num_lock);

// The key symbol the program presses for a virtual-key code (Keyboard::send): the
// generic Ctrl, Shift and Alt codes press the left key. NoSymbol for a code it does not
// press.
unsigned long keysym_of_vk(std::uint16_t vk);

}  // namespace larkspan::linux_backend
