#pragma once
// Pressing paste for the user: synthesised Ctrl+V. Both the main window's automatic
// paste and quick paste use these. The program's own events carry no marker; the
// keyboard hook knows them by the injected flag the system sets on every synthesised
// event.
#include "platform/input.h"

namespace larkspan::desktop {

// V press, V release (the user's own Ctrl completes the paste). The count taken is not
// looked at.
void send_v(platform::Keyboard& keyboard);

// Ctrl press, V press, V release, Ctrl release in one batch; true when the system took
// all four.
bool send_ctrl_v(platform::Keyboard& keyboard);

// send_v while Ctrl is physically held (a second Ctrl press and release would release
// the user's own Ctrl in the target application), send_ctrl_v otherwise. Failures are
// ignored.
void paste_now(platform::Keyboard& keyboard);

}  // namespace larkspan::desktop
