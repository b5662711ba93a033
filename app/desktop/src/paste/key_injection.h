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
// The same, told whether Ctrl is held (quick paste knows it from its own record of the
// keys, which sees what the system's key state may not).
void paste_now(platform::Keyboard& keyboard, bool ctrl_held);

// An ordinary paste (as paste_now), then the press of `vk` in the same batch, and its
// release too when `released` (the key was let go before the paste could be pressed):
// a key typed after Ctrl+V reaches the application after the paste.
void paste_then_key(platform::Keyboard& keyboard, bool ctrl_held, std::uint16_t vk, bool released);

}  // namespace larkspan::desktop
