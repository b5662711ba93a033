#include "monitors.h"

#include <shellscalingapi.h>

namespace larkspan::win32 {

platform::Rect to_rect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

std::optional<platform::Monitor> describe_monitor(HMONITOR monitor) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info)) return std::nullopt;
  platform::Monitor out;
  out.area = to_rect(info.rcMonitor);
  out.work_area = to_rect(info.rcWork);
  out.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  UINT dpi_x = 0;
  UINT dpi_y = 0;
  if (SUCCEEDED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0) {
    out.scale = dpi_x / 96.0;
  }
  return out;
}

std::vector<platform::Monitor> all_monitors() {
  std::vector<platform::Monitor> monitors;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        if (auto described = describe_monitor(monitor)) {
          reinterpret_cast<std::vector<platform::Monitor>*>(data)->push_back(*described);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<platform::Monitor> monitor_at(POINT point) {
  return describe_monitor(::MonitorFromPoint(point, MONITOR_DEFAULTTONULL));
}

std::optional<platform::CursorPosition> cursor_position() {
  POINT point;
  if (!::GetCursorPos(&point)) return std::nullopt;
  return platform::CursorPosition{static_cast<double>(point.x), static_cast<double>(point.y)};
}

}  // namespace larkspan::win32
