#pragma once
// Which keys paste in the application that receives the paste. Most applications paste
// with Ctrl+V, but a terminal takes Ctrl+V as "insert the next key literally" and pastes
// with Ctrl+Shift+V or Shift+Insert instead. The application is known by its window's
// class (X11's WM_CLASS); one table serves every road that presses paste.
#include <span>
#include <string_view>

#include "platform/input.h"

namespace larkspan::desktop {

enum class PasteKeys { CtrlV, CtrlShiftV, ShiftInsert };

// The keys for a window of this class (compared without regard to ASCII case); Ctrl+V
// for a class not in the table, and for an unknown class (empty).
PasteKeys paste_keys_for(std::string_view window_class);

// The binding the README recommends for a desktop shortcut that runs the program (where
// no portal binds the window shortcut): Super+V, which no application pastes with.
inline constexpr std::string_view recommended_binding = "Super+V";

// The same, but never keys that would not reach the application: the program's own
// window shortcut (`own_shortcut`, a spec; pressing it would toggle the window, and a
// desktop shortcut bound to it would start the program again) or the recommended
// binding. A terminal whose keys are taken that way pastes with Shift+Insert, from
// PRIMARY (see pastes_from_primary); other applications paste the clipboard with it.
PasteKeys paste_keys_for(std::string_view window_class, std::string_view own_shortcut);

// Whether these keys paste the PRIMARY selection in a window of this class rather than
// the clipboard: Shift+Insert in the terminals of the table.
bool pastes_from_primary(std::string_view window_class, PasteKeys keys);

// How the keys read to the user: "Ctrl+V", "Ctrl+Shift+V", "Shift+Insert".
std::string_view paste_keys_text(PasteKeys keys);

// The press-and-release sequence of the keys, modifiers first and released last.
std::span<const platform::KeyStroke> paste_strokes(PasteKeys keys);

// Presses paste with `keys` while the user may still hold Ctrl (a choice made with a
// digit while Ctrl+V is held). Ctrl+V is paste_now's; for Ctrl+Shift+V the user's Ctrl
// serves and only Shift and V are pressed; Shift+Insert is pressed with Ctrl let go for
// the moment and pressed again after, so that the application sees the user's Ctrl
// still down. The count taken is not looked at.
void press_paste_keys(platform::Keyboard& keyboard, PasteKeys keys, bool ctrl_held);

}  // namespace larkspan::desktop
