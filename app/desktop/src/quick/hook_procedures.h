#pragma once
// The keyboard and mouse procedures of quick paste, as pure functions of the event and
// the shared values (with the procedure's own record of the keys, never the system's key
// state): each returns whether to swallow the event and posts what it decided on the
// sink. They run on the hook thread, inside the system's input path, so they take no
// lock, allocate nothing and never wait. They know no platform: the X11 grab reuses them.
#include <cstdint>

#include "platform/input.h"
#include "quick/quick_event.h"
#include "quick/quick_values.h"

namespace larkspan::desktop::quick {

// True: swallow the key event; false: pass it on. Every event but the program's own
// injections is noted in `values.keys`, also while quick paste is off.
bool keyboard_procedure(const platform::KeyEvent& event, QuickValues& values, QuickSink& sink);

// True: swallow the mouse event; false: pass it on. `keys` gives the system's
// double-click time. Injected mouse events pass untouched.
bool mouse_procedure(const platform::MouseEvent& event, platform::Keyboard& keys, QuickValues& values,
                     QuickSink& sink);

// Whether a left press at (x, y) with stamp `time` completes a double click with the
// previous one: within 5 pixels on each axis and within `double_click_ms`, the stamps
// compared as an unsigned 32-bit difference so that a wrapped clock still counts.
bool completes_double_click(std::uint32_t last_time, std::int32_t last_x, std::int32_t last_y,
                            std::uint32_t time, std::int32_t x, std::int32_t y,
                            std::uint32_t double_click_ms);

// The system had removed the hooks and they are back: the keys seen before are stale
// (their releases were missed), and a hold or a bubble in progress is cancelled rather
// than left open with nothing to steer it.
void hooks_reinstalled(QuickValues& values, QuickSink& sink);

// The eleven modifier keys that never disturb the phase when pressed.
bool is_modifier(std::uint16_t vk);

}  // namespace larkspan::desktop::quick
