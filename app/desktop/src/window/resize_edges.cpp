#include "window/resize_edges.h"

#include <algorithm>

namespace larkspan::desktop {

ResizeEdge resize_edge_at(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                          std::int64_t band, std::int64_t corner) {
  if (band <= 0 || width < 2 * band || height < 2 * band) return ResizeEdge::None;
  if (x < 0 || y < 0 || x >= width || y >= height) return ResizeEdge::None;
  // A corner square never reaches past the middle of a side.
  const std::int64_t c = std::clamp(corner, band, std::min(width, height) / 2);
  const bool left = x < band;
  const bool right = x >= width - band;
  const bool top = y < band;
  const bool bottom = y >= height - band;
  if (!left && !right && !top && !bottom) return ResizeEdge::None;
  // On a band within a corner's reach: the corner.
  const bool near_left = x < c;
  const bool near_right = x >= width - c;
  const bool near_top = y < c;
  const bool near_bottom = y >= height - c;
  if (near_top && near_left) return ResizeEdge::TopLeft;
  if (near_top && near_right) return ResizeEdge::TopRight;
  if (near_bottom && near_left) return ResizeEdge::BottomLeft;
  if (near_bottom && near_right) return ResizeEdge::BottomRight;
  if (left) return ResizeEdge::Left;
  if (right) return ResizeEdge::Right;
  if (top) return ResizeEdge::Top;
  return ResizeEdge::Bottom;
}

}  // namespace larkspan::desktop
