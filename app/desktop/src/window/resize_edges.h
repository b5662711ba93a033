#pragma once
// The resize grips of a window that has no system frame: a thin band along each edge and
// a larger square in each corner, inside the window. Which grip a point is on decides the
// cursor and the direction of the resize.
#include <cstdint>

namespace larkspan::desktop {

enum class ResizeEdge { None, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// The band along an edge and the corner squares, in logical pixels.
inline constexpr int resize_band = 5;
inline constexpr int resize_corner = 14;

// The grip under the point (x, y), given relative to the window's top-left corner, for a
// window of `width` x `height` with a band of `band` and corners of `corner` pixels (all in
// the same unit). Points outside the window, and windows too small for two bands, have
// none.
ResizeEdge resize_edge_at(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                          std::int64_t band, std::int64_t corner);

}  // namespace larkspan::desktop
