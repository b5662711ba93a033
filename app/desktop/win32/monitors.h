#pragma once
// The monitors with their work areas and scale factors, and the mouse pointer.
#include <windows.h>

#include <optional>
#include <vector>

#include "platform/shell.h"

namespace larkspan::win32 {

platform::Rect to_rect(const RECT& r);
// The monitor's rectangles (GetMonitorInfoW) and its scale: its DPI divided by 96.
std::optional<platform::Monitor> describe_monitor(HMONITOR monitor);
std::vector<platform::Monitor> all_monitors();
// The monitor that contains the point, or nothing (MONITOR_DEFAULTTONULL).
std::optional<platform::Monitor> monitor_at(POINT point);
std::optional<platform::CursorPosition> cursor_position();

}  // namespace larkspan::win32
