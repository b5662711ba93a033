// Where the main window lands for each `window_at`, over single and multi-monitor
// layouts, including the fallbacks when the size, the pointer or the monitors cannot be
// had.
#include "window/placement.h"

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

}  // namespace
}  // namespace larkspan::desktop
