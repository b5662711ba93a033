#pragma once
// How a shortcut is spelled on this system ("Ctrl+Shift+V"): the text of the global-
// shortcut service's descriptions and the accelerator label in the tray menu.
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/shortcut.h"

namespace larkspan::win32 {

// Ctrl (for Ctrl and CmdOrCtrl), Win, Alt, Shift, then the key, joined by "+".
std::string shortcut_text(const Shortcut& shortcut);
// The same for a spec; nothing when the spec cannot be read.
std::optional<std::string> shortcut_text(std::string_view spec);

}  // namespace larkspan::win32
