#include "window/placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace larkspan::desktop {
namespace {

constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, i32_min, i32_max)); }

// The pointer's coordinate truncated towards zero. A value no shell should report (not
// finite, beyond 32 bits) is pinned to the nearest representable one instead of being
// converted with undefined behaviour.
std::int64_t truncate_coordinate(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(i32_min)) return i32_min;
  if (v >= static_cast<double>(i32_max)) return i32_max;
  return static_cast<std::int64_t>(std::trunc(v));
}

const platform::Monitor* monitor_at(const std::vector<platform::Monitor>& monitors, std::int64_t x,
                                    std::int64_t y) {
  for (const auto& m : monitors)
    if (m.area.contains(x, y)) return &m;
  return nullptr;
}

const platform::Monitor* primary_of(const std::vector<platform::Monitor>& monitors) {
  for (const auto& m : monitors)
    if (m.primary) return &m;
  return nullptr;
}

}  // namespace

platform::PhysicalPosition clamp_into(std::int64_t x, std::int64_t y, platform::PhysicalSize size,
                                      const platform::Rect& work) {
  const std::int64_t lo_x = work.x;
  const std::int64_t lo_y = work.y;
  const std::int64_t hi_x = std::max(lo_x, lo_x + work.width - std::int64_t{size.width});
  const std::int64_t hi_y = std::max(lo_y, lo_y + work.height - std::int64_t{size.height});
  return {saturate(std::clamp(x, lo_x, hi_x)), saturate(std::clamp(y, lo_y, hi_y))};
}

std::optional<platform::PhysicalPosition> main_window_position(const PlacementInput& input) {
  const platform::PhysicalSize size = input.size.value_or(fallback_main_window_size);
  if (!input.monitors || input.monitors->empty()) return std::nullopt;
  const std::vector<platform::Monitor>& monitors = *input.monitors;

  std::optional<std::pair<std::int64_t, std::int64_t>> corner;
  if (input.window_at == "mouse" && input.pointer) {
    // The pointer ends up over the window's top bar, horizontally centred.
    corner = {truncate_coordinate(input.pointer->x) - std::int64_t{size.width / 2},
              truncate_coordinate(input.pointer->y) - 40};
  } else if (input.window_at == "last" && input.window_pos) {
    corner = {input.window_pos->x, input.window_pos->y};
  }
  if (corner) {
    const auto [x, y] = *corner;
    // A point a little inside the wanted corner picks the monitor, so a corner a few
    // pixels past a monitor's edge still counts as being on that monitor.
    const platform::Monitor* monitor = monitor_at(monitors, x + 20, y + 20);
    if (!monitor) monitor = primary_of(monitors);
    if (monitor) return clamp_into(x, y, size, monitor->work_area);
  }

  // Centred on the monitor the user is at: the one under the pointer. Then the one under
  // the window's middle, the primary, the first. (Centring on the window's own monitor
  // alone would open it on the same monitor forever, wherever the user works.)
  const platform::Monitor* monitor = nullptr;
  if (input.pointer) {
    monitor =
        monitor_at(monitors, truncate_coordinate(input.pointer->x), truncate_coordinate(input.pointer->y));
  }
  if (!monitor && input.position) {
    monitor = monitor_at(monitors, std::int64_t{input.position->x} + size.width / 2,
                         std::int64_t{input.position->y} + size.height / 2);
  }
  if (!monitor) monitor = primary_of(monitors);
  if (!monitor) monitor = &monitors.front();
  const platform::Rect& work = monitor->work_area;
  return clamp_into(std::int64_t{work.x} + (std::int64_t{work.width} - size.width) / 2,
                    std::int64_t{work.y} + (std::int64_t{work.height} - size.height) / 2, size, work);
}

}  // namespace larkspan::desktop
