// Which resize grip a point of a frameless window is on.
#include "window/resize_edges.h"

#include <gtest/gtest.h>

namespace larkspan::desktop {
namespace {

TEST(ResizeEdges, BandsCornersAndTheInside) {
  struct Case {
    const char* name;
    std::int64_t x, y;
    ResizeEdge expected;
  };
  // A 420 x 540 window, a 5 px band and 14 px corners.
  const Case cases[] = {
      {"the middle", 210, 270, ResizeEdge::None},
      {"just inside the left band", 5, 270, ResizeEdge::None},
      {"left band", 0, 270, ResizeEdge::Left},
      {"right band", 419, 270, ResizeEdge::Right},
      {"top band", 210, 4, ResizeEdge::Top},
      {"bottom band", 210, 535, ResizeEdge::Bottom},
      {"top-left corner", 0, 0, ResizeEdge::TopLeft},
      {"the top band near the left end is the corner", 13, 2, ResizeEdge::TopLeft},
      {"the top band past the corner", 14, 2, ResizeEdge::Top},
      {"top-right corner along the right band", 418, 13, ResizeEdge::TopRight},
      {"bottom-left corner", 3, 539, ResizeEdge::BottomLeft},
      {"bottom-right corner", 419, 539, ResizeEdge::BottomRight},
      {"inside the corner square but off the bands", 10, 10, ResizeEdge::None},
      {"outside the window", -1, 270, ResizeEdge::None},
      {"outside below", 210, 540, ResizeEdge::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resize_edge_at(c.x, c.y, 420, 540, resize_band, resize_corner), c.expected);
  }
}

TEST(ResizeEdges, SmallWindowsAndNoBand) {
  // Corners never reach past the middle of a side.
  EXPECT_EQ(resize_edge_at(0, 20, 20, 40, 5, 14), ResizeEdge::Left);
  EXPECT_EQ(resize_edge_at(0, 9, 20, 40, 5, 14), ResizeEdge::TopLeft);
  EXPECT_EQ(resize_edge_at(0, 10, 20, 40, 5, 14), ResizeEdge::Left);
  // Too small for two bands, or no band: nothing to grip.
  EXPECT_EQ(resize_edge_at(0, 0, 9, 100, 5, 14), ResizeEdge::None);
  EXPECT_EQ(resize_edge_at(0, 0, 420, 540, 0, 14), ResizeEdge::None);
}

}  // namespace
}  // namespace larkspan::desktop
