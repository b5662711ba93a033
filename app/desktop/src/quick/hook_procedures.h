#pragma once
// The keyboard and mouse procedures of quick paste, as pure functions of the event, the
// physical key state and the shared values: each returns whether to swallow the event
// and posts what it decided on the sink. They run on the hook thread, inside the
// system's input path, so they take no lock, allocate nothing and never wait.
#include <cstdint>

#include "platform/input.h"
#include "quick/quick_event.h"
#include "quick/quick_values.h"

namespace larkspan::desktop::quick {

// True: swallow the key event; false: pass it on.
bool keyboard_procedure(const platform::KeyEvent& event, platform::Keyboard& keys, QuickValues& values,
                        QuickSink& sink);

// True: swallow the mouse event; false: pass it on. `keys` gives the system's
// double-click time.
bool mouse_procedure(const platform::MouseEvent& event, platform::Keyboard& keys, QuickValues& values,
                     QuickSink& sink);

// Whether a left press at (x, y) with stamp `time` completes a double click with the
// previous one: within 5 pixels on each axis and within `double_click_ms`, the stamps
// compared as an unsigned 32-bit difference so that a wrapped clock still counts.
bool completes_double_click(std::uint32_t last_time, std::int32_t last_x, std::int32_t last_y,
                            std::uint32_t time, std::int32_t x, std::int32_t y,
                            std::uint32_t double_click_ms);

// The eleven modifier keys that never disturb the phase when pressed.
bool is_modifier(std::uint16_t vk);

}  // namespace larkspan::desktop::quick
