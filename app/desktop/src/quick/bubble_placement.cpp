#include "quick/bubble_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace larkspan::desktop::quick {
namespace {

using platform::CaretAnchor;
using platform::NativeWindow;

constexpr std::int64_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

std::int32_t to_int32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp(v, int32_min, int32_max));
}

// Rounded half away from zero and clamped to 32 bits; not a number becomes 0.
std::int32_t round_to_int32(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r <= static_cast<double>(int32_min)) return static_cast<std::int32_t>(int32_min);
  if (r >= static_cast<double>(int32_max)) return static_cast<std::int32_t>(int32_max);
  return static_cast<std::int32_t>(r);
}

std::int32_t clamp_int32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(int32_min)) return static_cast<std::int32_t>(int32_min);
  if (v >= static_cast<double>(int32_max)) return static_cast<std::int32_t>(int32_max);
  return static_cast<std::int32_t>(v);
}

// A usable caret: a real height.
std::optional<CaretAnchor> usable(const std::optional<CaretAnchor>& caret) {
  if (caret && caret->bottom > caret->top) return caret;
  return std::nullopt;
}

// What accessibility reports (left, top, width, height) as an anchor; a location at
// (0, 0) or without height is none.
std::optional<CaretAnchor> accessible_anchor(platform::Foreground& foreground, NativeWindow window) {
  auto location = foreground.accessible_caret(window);
  if (!location || (location->x == 0 && location->y == 0) || location->height <= 0) {
    return std::nullopt;
  }
  return CaretAnchor{location->x, location->y, to_int32(std::int64_t{location->y} + location->height)};
}

}  // namespace

platform::Monitor monitor_for(const std::vector<platform::Monitor>& monitors, std::int32_t x,
                              std::int32_t y) {
  for (const auto& m : monitors) {
    if (m.area.contains(x, y)) return m;
  }
  for (const auto& m : monitors) {
    if (m.primary) return m;
  }
  platform::Monitor fallback;
  fallback.area = fallback.work_area = platform::Rect{0, 0, 1920, 1080};
  fallback.scale = 1.0;
  fallback.primary = true;
  return fallback;
}

BubbleRect fit_bubble(const CaretAnchor& anchor, double w, double h, const platform::Monitor& monitor) {
  h = std::max(h, 30.0);
  w = std::clamp(w, 80.0, 900.0);
  h = std::min(h, 200.0);

  const double scale = monitor.scale;
  const std::int64_t pw = round_to_int32(w * scale);
  const std::int64_t ph = round_to_int32(h * scale);
  const std::int64_t m = clamp_int32(std::trunc(8.0 * scale));
  const platform::Rect& work = monitor.work_area;

  const std::int64_t x0 = std::int64_t{anchor.x} - pw / 2;
  const std::int64_t min_x = std::int64_t{work.x} + m;
  const std::int64_t max_x = std::max(min_x, std::int64_t{work.x} + work.width - pw - m);
  const std::int64_t x = std::clamp(x0, min_x, max_x);

  // Above the caret unless the bubble would leave the work area's top; then below it.
  const std::int64_t y_above = std::int64_t{anchor.top} - ph - m;
  const std::int64_t y0 = y_above >= work.y ? y_above : std::int64_t{anchor.bottom} + m;
  const std::int64_t min_y = std::int64_t{work.y} + m;
  const std::int64_t max_y = std::max(min_y, std::int64_t{work.y} + work.height - ph - m);
  const std::int64_t y = std::clamp(y0, min_y, max_y);

  return BubbleRect{to_int32(x), to_int32(y), to_int32(pw), to_int32(ph)};
}

void CaretMemory::remember(NativeWindow window, const CaretAnchor& anchor) {
  std::lock_guard lock(mutex_);
  window_ = window;
  anchor_ = anchor;
}

std::optional<CaretAnchor> CaretMemory::recall(NativeWindow window) const {
  std::lock_guard lock(mutex_);
  if (!anchor_ || window_ != window) return std::nullopt;
  return anchor_;
}

AnchorFound find_anchor(platform::Foreground& foreground, CaretMemory& memory,
                        const platform::CursorPosition& pointer) {
  const NativeWindow front = foreground.foreground_window();
  NativeWindow focus = 0;

  // The system caret of the foreground window's GUI thread.
  if (front != 0) {
    if (auto info = foreground.gui_thread_info(front)) {
      focus = info->focus;
      if (auto caret = usable(info->caret)) {
        memory.remember(front, *caret);
        return {*caret, front};
      }
    }
  }

  // The accessibility caret of the focused control, then of the foreground window.
  const NativeWindow asked = focus != 0 ? focus : front;
  if (asked != 0) {
    auto caret = accessible_anchor(foreground, asked);
    if (!caret && asked != front && front != 0) caret = accessible_anchor(foreground, front);
    if (caret) {
      memory.remember(front, *caret);
      return {*caret, front};
    }
  }

  // The caret found at an earlier opening in this same window.
  if (front != 0) {
    if (auto remembered = memory.recall(front)) return {*remembered, front};
  }

  // A focused single-line field: above it, near its left end. Where controls are no
  // windows of their own, accessibility tells where the focused one is.
  std::optional<platform::Rect> field;
  if (focus != 0 && focus != front) field = foreground.window_rect(focus);
  if (!field && front != 0) field = foreground.accessible_focus_rect(front);
  if (field && field->height >= 1 && field->height <= 159) {
    return {CaretAnchor{to_int32(std::int64_t{field->x} + 8), field->y,
                        to_int32(std::int64_t{field->y} + field->height)},
            front};
  }

  // The foreground window's upper third.
  if (front != 0) {
    if (auto r = foreground.window_rect(front); r && r->width > 0) {
      const std::int64_t left = r->x;
      const std::int64_t right = left + r->width;
      const std::int64_t top = std::int64_t{r->y} + std::int64_t{r->height} / 3;
      return {CaretAnchor{to_int32((left + right) / 2), to_int32(top), to_int32(top + 18)}, front};
    }
  }

  // The mouse pointer.
  const std::int32_t px = clamp_int32(std::trunc(pointer.x));
  const std::int32_t py = clamp_int32(std::trunc(pointer.y));
  return {CaretAnchor{px, py, to_int32(std::int64_t{py} + 18)}, front};
}

}  // namespace larkspan::desktop::quick
