#pragma once
// Giving the focus back, and pressing paste, in the previous application after a choice
// in the main window.

#include "paste/paste_keys.h"
#include "platform/foreground.h"

namespace larkspan::desktop {

class App;

// The keys that paste in the window `into` (0: wherever the focus is), never the
// program's own shortcut; when they paste from PRIMARY, the clipboard's text is put
// there first. Main thread or the quick-paste worker.
PasteKeys paste_keys_into(App& app, platform::NativeWindow into);

// clip_paste, after the text was queued and the main window hidden: gives the keyboard
// focus back to the window that was active when the shortcut showed the main window, waits
// (bounded) until it has it and then, with `paste`, presses the keys that application
// pastes with. Without a remembered window, paste is pressed 180 ms later wherever the
// focus is. Main thread.
void give_focus_back(App& app, bool paste);

}  // namespace larkspan::desktop
