// Where the main window lands for each `window_at`, over single and multi-monitor
// layouts, including the fallbacks when the size, the pointer or the monitors cannot be
// had.
#include "window/placement.h"
#include "window/monitor_heads.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace larkspan::desktop {
namespace {

using platform::CursorPosition;
using platform::Monitor;
using platform::PhysicalPosition;
using platform::PhysicalSize;

// 1920x1080 primary with a 40 px taskbar at the bottom.
const Monitor primary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true};
// A monitor left of the primary, at negative coordinates.
const Monitor left_of{{-1600, 0, 1600, 900}, {-1600, 0, 1600, 860}, 1.0, false};
// A 4K monitor at scale 1.5 to the right, higher up, its taskbar on top.
const Monitor right_hidpi{{1920, -200, 3840, 2160}, {1920, -140, 3840, 2100}, 1.5, false};

// Two 1280x1600 monitors at scale 2 side by side, the left one primary, no panels.
const Monitor scale2_left{{0, 0, 1280, 1600}, {0, 0, 1280, 1600}, 2.0, true};
const Monitor scale2_right{{1280, 0, 1280, 1600}, {1280, 0, 1280, 1600}, 2.0, false};

struct Case {
  const char* name;
  std::optional<std::vector<Monitor>> monitors;
  std::optional<PhysicalSize> size;
  std::string window_at;
  std::optional<WindowPos> window_pos;
  std::optional<CursorPosition> pointer;
  std::optional<PhysicalPosition> expected;  // nothing: the window stays where it is
  std::optional<PhysicalPosition> now = {};  // where the window is
};

TEST(MainWindowPlacement, ByWindowAtOverMonitorLayouts) {
  const PhysicalSize normal{420, 540};
  const std::vector<Monitor> one{primary};
  const std::vector<Monitor> two{primary, left_of};
  const std::vector<Monitor> three{primary, left_of, right_hidpi};
  const std::vector<Case> cases = {
      {"last without a position is centred",
       one,
       normal,
       "last",
       {},
       CursorPosition{5, 5},
       PhysicalPosition{750, 250}},
      {"center ignores a stored position",
       one,
       normal,
       "center",
       WindowPos{100, 100},
       {},
       PhysicalPosition{750, 250}},
      {"center on the monitor the window is on",
       two,
       normal,
       "center",
       {},
       {},
       PhysicalPosition{-1010, 160},
       PhysicalPosition{-1000, 100}},
      {"center from outside every monitor goes to the primary",
       two,
       normal,
       "center",
       {},
       {},
       PhysicalPosition{750, 250},
       PhysicalPosition{5000, 5000}},
      // Two monitors at scale 2 side by side: centred follows the pointer, whatever
      // monitor the window was on.
      {"center on the right scale-2 monitor under the pointer",
       std::vector<Monitor>{scale2_left, scale2_right},
       PhysicalSize{840, 1080},
       "center",
       {},
       CursorPosition{2000, 100},
       PhysicalPosition{1280 + 220, 260},
       PhysicalPosition{220, 260}},
      {"center on the left scale-2 monitor under the pointer",
       std::vector<Monitor>{scale2_left, scale2_right},
       PhysicalSize{840, 1080},
       "center",
       {},
       CursorPosition{10, 1500},
       PhysicalPosition{220, 260},
       PhysicalPosition{1500, 260}},
      {"center with the pointer off every monitor: the window's own",
       two,
       normal,
       "center",
       {},
       CursorPosition{9000, 9000},
       PhysicalPosition{-1010, 160},
       PhysicalPosition{-1000, 100}},
      {"last without a position follows the pointer too",
       two,
       normal,
       "last",
       {},
       CursorPosition{-5, 5},
       PhysicalPosition{-1010, 160}},
      {"last inside the work area stays",
       one,
       normal,
       "last",
       WindowPos{300, 200},
       {},
       PhysicalPosition{300, 200}},
      {"last on a negative monitor",
       two,
       normal,
       "last",
       WindowPos{-1000, 50},
       {},
       PhysicalPosition{-1000, 50}},
      {"last below the left monitor's work area is pulled up",
       two,
       normal,
       "last",
       WindowPos{-500, 700},
       {},
       PhysicalPosition{-500, 860 - 540}},
      {"last on a removed monitor goes into the primary",
       one,
       normal,
       "last",
       WindowPos{-1000, 50},
       {},
       PhysicalPosition{0, 50}},
      {"the corner + 20 decides the monitor (primary)",
       two,
       normal,
       "last",
       WindowPos{-10, 10},
       {},
       PhysicalPosition{0, 10}},
      {"the corner + 20 decides the monitor (left one)",
       two,
       normal,
       "last",
       WindowPos{-25, 10},
       {},
       PhysicalPosition{-420, 10}},
      {"mouse in the middle",
       one,
       normal,
       "mouse",
       {},
       CursorPosition{960.9, 500.7},
       PhysicalPosition{960 - 210, 500 - 40}},
      {"mouse at the bottom right corner",
       one,
       normal,
       "mouse",
       {},
       CursorPosition{1919, 1079},
       PhysicalPosition{1920 - 420, 1040 - 540}},
      {"mouse at the top left corner",
       one,
       normal,
       "mouse",
       {},
       CursorPosition{0, 0},
       PhysicalPosition{0, 0}},
      {"mouse on a negative monitor truncates toward zero",
       two,
       normal,
       "mouse",
       {},
       CursorPosition{-800.7, 300.2},
       PhysicalPosition{-800 - 210, 300 - 40}},
      {"mouse without a pointer is centred",
       one,
       normal,
       "mouse",
       WindowPos{1, 1},
       {},
       PhysicalPosition{750, 250}},
      {"mouse on a scale 1.5 monitor with its taskbar on top",
       three,
       PhysicalSize{630, 810},
       "mouse",
       {},
       CursorPosition{3000, -150},
       PhysicalPosition{3000 - 315, -140}},
      {"odd width halves down",
       one,
       PhysicalSize{421, 540},
       "mouse",
       {},
       CursorPosition{1000, 500},
       PhysicalPosition{1000 - 210, 460}},
      {"a window larger than the work area sits at its corner",
       one,
       PhysicalSize{2500, 1200},
       "last",
       WindowPos{300, 300},
       {},
       PhysicalPosition{0, 0}},
      {"unknown size counts as 420 x 540",
       one,
       {},
       "mouse",
       {},
       CursorPosition{1919, 1079},
       PhysicalPosition{1920 - 420, 1040 - 540}},
      {"monitors unknown: left where it is", {}, normal, "last", WindowPos{300, 200}, {}, {}},
      {"no monitor at all: left where it is",
       std::vector<Monitor>{},
       normal,
       "last",
       WindowPos{300, 200},
       {},
       {}},
      {"no primary and outside every monitor: centred on the first",
       std::vector<Monitor>{left_of},
       normal,
       "last",
       WindowPos{300, 200},
       {},
       PhysicalPosition{-1010, 160}},
      {"extreme stored position does not overflow",
       one,
       normal,
       "last",
       WindowPos{2147483647, -2147483647 - 1},
       {},
       PhysicalPosition{1920 - 420, 0}},
      // Two 800 x 600 outputs side by side: a pointer near the left one's right edge keeps
      // the window on the left one.
      {"mouse near the edge between two monitors stays on the pointer's",
       std::vector<Monitor>{{{0, 0, 800, 600}, {0, 0, 800, 600}, 1.0, true},
                            {{800, 0, 800, 600}, {800, 0, 800, 600}, 1.0, false}},
       normal,
       "mouse",
       {},
       CursorPosition{780, 300},
       PhysicalPosition{380, 60}},
      {"extreme pointer does not overflow",
       one,
       normal,
       "mouse",
       {},
       CursorPosition{1e300, -1e300},
       PhysicalPosition{1920 - 420, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacementInput input{c.size, c.now, c.window_at, c.window_pos, c.pointer, c.monitors};
    EXPECT_EQ(main_window_position(input), c.expected);
  }
}

struct ReachCase {
  const char* name;
  std::vector<Monitor> monitors;
  PhysicalPosition now;
  std::optional<PhysicalPosition> expected;  // nothing: it stays
};

// The window must keep its bar (its top 40 pixels, at its full width) inside the work
// area of a monitor: after a move that ended off screen, or after its monitor went away.
TEST(MainWindowPlacement, KeepsTheBarReachable) {
  const PhysicalSize normal{420, 540};
  const std::vector<Monitor> one{primary};
  const std::vector<Monitor> two{primary, left_of};
  const std::vector<ReachCase> cases = {
      {"inside: stays", one, {100, 100}, {}},
      {"only the body below the work area: stays", one, {100, 1000}, {}},
      {"bar under the task bar: lifted into the work area", one, {100, 1020}, PhysicalPosition{100, 1000}},
      {"thrown up and left past the corner", one, {-408, -448}, PhysicalPosition{0, 0}},
      {"bar past the right edge", one, {1700, 300}, PhysicalPosition{1500, 300}},
      {"wholly beyond every monitor: the nearest one", two, {5000, 300}, PhysicalPosition{1500, 300}},
      {"on a removed left monitor: onto the remaining one", one, {-1000, 100}, PhysicalPosition{0, 100}},
      {"on the left monitor: stays", two, {-1000, 100}, {}},
      // Across the edge between two monitors the bar lies in neither: it goes wholly onto
      // the one holding more of it.
      {"straddling two monitors: onto the one with more of the bar",
       two,
       {-100, 100},
       PhysicalPosition{0, 100}},
      {"straddling, mostly on the left one", two, {-400, 100}, PhysicalPosition{-420, 100}},
      {"no monitor known: stays", {}, {-5000, -5000}, {}},
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reachable_position(c.now, normal, 40, c.monitors), c.expected);
  }
  // A window wider than every monitor keeps its left end at the work area's left edge
  // and is not moved again once there.
  EXPECT_EQ(reachable_position({-50, 10}, PhysicalSize{2500, 600}, 40, one), (PhysicalPosition{0, 10}));
  EXPECT_EQ(reachable_position({0, 10}, PhysicalSize{2500, 600}, 40, one), std::nullopt);
  // Extreme positions do not overflow.
  EXPECT_EQ(reachable_position({2147483647, -2147483647 - 1}, normal, 40, one), (PhysicalPosition{1500, 0}));
}

}  // namespace
}  // namespace larkspan::desktop

namespace larkspan::desktop {
namespace {

// The toolkit may see one wide monitor where the server's heads show two side by side.
TEST(MonitorHeads, SplitsAToolkitMonitorIntoTheServersHeads) {
  using platform::Rect;
  // One 1600 x 600 monitor with a 30 px panel at the bottom, as the toolkit saw it.
  const std::vector<Monitor> wide{{{0, 0, 1600, 600}, {0, 0, 1600, 570}, 1.0, true}};
  const std::vector<Rect> heads{{0, 0, 800, 600}, {800, 0, 800, 600}};
  const auto split = with_heads(wide, heads);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].area, (Rect{0, 0, 800, 600}));
  EXPECT_EQ(split[0].work_area, (Rect{0, 0, 800, 570}));
  EXPECT_TRUE(split[0].primary);
  EXPECT_EQ(split[1].area, (Rect{800, 0, 800, 600}));
  EXPECT_EQ(split[1].work_area, (Rect{800, 0, 800, 570}));
  EXPECT_FALSE(split[1].primary);

  // As many heads as monitors (or none): the toolkit's list, untouched.
  const std::vector<Monitor> two{{{0, 0, 800, 600}, {0, 0, 800, 570}, 2.0, true},
                                 {{800, 0, 800, 600}, {800, 0, 800, 600}, 1.0, false}};
  EXPECT_EQ(with_heads(two, heads).size(), 2u);
  EXPECT_EQ(with_heads(two, heads)[0].scale, 2.0);
  EXPECT_EQ(with_heads(wide, {}).size(), 1u);
  // A head outside every reported monitor keeps its whole area and scale 1.
  const auto stray = with_heads(wide, {{0, 0, 800, 600}, {0, 600, 800, 600}});
  EXPECT_EQ(stray[1].work_area, (Rect{0, 600, 800, 600}));
}

}  // namespace
}  // namespace larkspan::desktop
