#pragma once
// Where the main window goes each time it is shown, decided without touching the
// shell: the caller gathers the window's size and position, the pointer and the
// monitors, and this turns them into a top-left corner. The one place that centres a
// window on a monitor.
#include <optional>
#include <string_view>
#include <vector>

#include "larkspan/settings.h"
#include "platform/shell.h"

namespace larkspan::desktop {

// The main window's declared size, used when the shell cannot tell its own.
inline constexpr platform::PhysicalSize fallback_main_window_size{420, 540};

struct PlacementInput {
  // The window's outer size and position; nothing when the shell could not tell.
  std::optional<platform::PhysicalSize> size;
  std::optional<platform::PhysicalPosition> position;
  // The effective `window_at` and `window_pos`.
  std::string_view window_at;
  std::optional<WindowPos> window_pos;
  // Nothing when the shell could not tell. Also decides the monitor a centred window
  // goes to.
  std::optional<platform::CursorPosition> pointer;
  std::optional<std::vector<platform::Monitor>> monitors;
};

// The outer top-left corner to move the window to, in physical pixels: the corner that
// `window_at` asks for, kept inside its monitor's work area, or else the window centred
// on the work area of the monitor under the pointer (without a pointer on a monitor: the
// monitor the window is on, else the primary one). Nothing when the monitors are not
// known: the window stays where it is.
std::optional<platform::PhysicalPosition> main_window_position(const PlacementInput& input);

// Keeps a window of `size` inside `work` where it fits, at the work area's top-left
// corner where it does not.
platform::PhysicalPosition clamp_into(std::int64_t x, std::int64_t y, platform::PhysicalSize size,
                                      const platform::Rect& work);

// The height of the page's top bar, the only part that moves the window, in logical
// pixels (the page draws it 40 px high; a grip of it is enough to reach the window).
inline constexpr std::int64_t main_window_bar_height = 40;

// Where a window at `position` of `size` must go so that the user can still reach it:
// its bar (the top `bar_height` physical pixels, the window's full width) wholly inside
// the work area of one monitor. Nothing when it already is, or when no monitor is known.
// A window that is not reachable goes into the monitor nearest to its bar (the one the
// bar overlaps most, else the one closest to the bar's middle), moved as little as
// possible.
std::optional<platform::PhysicalPosition> reachable_position(platform::PhysicalPosition position,
                                                             platform::PhysicalSize size,
                                                             std::int64_t bar_height,
                                                             const std::vector<platform::Monitor>& monitors);

}  // namespace larkspan::desktop
