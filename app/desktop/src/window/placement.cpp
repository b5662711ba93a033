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

// How much of `a` lies inside `b`, in square pixels.
std::int64_t overlap(const platform::Rect& a, const platform::Rect& b) {
  const std::int64_t w = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width) -
                         std::max(std::int64_t{a.x}, std::int64_t{b.x});
  const std::int64_t h = std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height) -
                         std::max(std::int64_t{a.y}, std::int64_t{b.y});
  return w > 0 && h > 0 ? w * h : 0;
}

// How far a point is from a rectangle, along x plus along y (0 inside it).
std::int64_t distance(std::int64_t px, std::int64_t py, const platform::Rect& r) {
  const std::int64_t dx =
      std::max({std::int64_t{r.x} - px, std::int64_t{0}, px - (std::int64_t{r.x} + r.width)});
  const std::int64_t dy =
      std::max({std::int64_t{r.y} - py, std::int64_t{0}, py - (std::int64_t{r.y} + r.height)});
  return dx + dy;
}

bool inside(const platform::Rect& inner, const platform::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         std::int64_t{inner.x} + inner.width <= std::int64_t{outer.x} + outer.width &&
         std::int64_t{inner.y} + inner.height <= std::int64_t{outer.y} + outer.height;
}

}  // namespace

std::optional<platform::PhysicalPosition> reachable_position(platform::PhysicalPosition position,
                                                             platform::PhysicalSize size,
                                                             std::int64_t bar_height,
                                                             const std::vector<platform::Monitor>& monitors) {
  if (monitors.empty()) return std::nullopt;
  const std::int64_t bar_h = std::clamp<std::int64_t>(bar_height, 1, std::max<std::int64_t>(1, size.height));
  const platform::Rect bar{position.x, position.y, saturate(std::max<std::int64_t>(1, size.width)),
                           saturate(bar_h)};
  const platform::Monitor* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const auto& m : monitors) {
    if (m.work_area.width <= 0 || m.work_area.height <= 0) continue;
    if (inside(bar, m.work_area)) return std::nullopt;
    if (const std::int64_t o = overlap(bar, m.work_area); o > best_overlap) {
      best = &m;
      best_overlap = o;
    }
  }
  if (!best) {
    // Wholly off every monitor (one was removed, or the bar went past every edge): the
    // monitor closest to the bar's middle.
    const std::int64_t mx = std::int64_t{bar.x} + bar.width / 2;
    const std::int64_t my = std::int64_t{bar.y} + bar.height / 2;
    std::int64_t best_distance = 0;
    for (const auto& m : monitors) {
      if (m.work_area.width <= 0 || m.work_area.height <= 0) continue;
      const std::int64_t d = distance(mx, my, m.work_area);
      if (!best || d < best_distance) {
        best = &m;
        best_distance = d;
      }
    }
  }
  if (!best) return std::nullopt;
  const platform::PhysicalPosition moved =
      clamp_into(position.x, position.y,
                 platform::PhysicalSize{size.width, static_cast<std::uint32_t>(bar_h)}, best->work_area);
  if (moved == position) return std::nullopt;
  return moved;
}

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
