#include "shortcut_text.h"

namespace larkspan::win32 {

std::string shortcut_text(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.ctrl_down()) text += "Ctrl+";
  if (shortcut.has(kSuper)) text += "Win+";
  if (shortcut.has(kAlt)) text += "Alt+";
  if (shortcut.has(kShift)) text += "Shift+";
  return text + shortcut.key;
}

std::optional<std::string> shortcut_text(std::string_view spec) {
  const auto shortcut = decode_shortcut(spec);
  if (!shortcut) return std::nullopt;
  return shortcut_text(*shortcut);
}

}  // namespace larkspan::win32
