// Where the bubble goes: the rectangle fitted to the page's measured size against the
// text cursor, the monitor it is placed on, and the six ways of finding the cursor.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quick/bubble_placement.h"
#include "quick_fakes.h"

namespace larkspan::platform {
void PrintTo(const CaretAnchor& a, std::ostream* out) {
  *out << "(x " << a.x << ", top " << a.top << ", bottom " << a.bottom << ")";
}
}  // namespace larkspan::platform

namespace larkspan::desktop::quick {

void PrintTo(const BubbleRect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

namespace {

using platform::CaretAnchor;
using platform::Monitor;
using platform::Rect;
using testing::FakeForeground;

Monitor monitor(Rect work, double scale) {
  Monitor m;
  m.area = m.work_area = work;
  m.scale = scale;
  return m;
}

TEST(FitBubble, Placement) {
  struct Case {
    std::string name;
    CaretAnchor anchor;
    double w, h;
    Monitor on;
    BubbleRect expected;
  };
  const Monitor plain = monitor({0, 0, 1920, 1040}, 1.0);
  const std::vector<Case> cases = {
      {"above the caret, centred on its left edge", {500, 500, 517}, 300, 42, plain, {350, 450, 300, 42}},
      {"no room above: below the caret", {500, 40, 57}, 300, 42, plain, {350, 65, 300, 42}},
      {"just room above (the margin may be given up)", {500, 50, 67}, 300, 42, plain, {350, 8, 300, 42}},
      {"near the right edge: stays 8 pixels inside", {1900, 500, 517}, 300, 42, plain, {1612, 450, 300, 42}},
      {"near the left edge", {10, 500, 517}, 300, 42, plain, {8, 450, 300, 42}},
      {"below but no room there either", {500, 40, 1030}, 300, 42, plain, {350, 990, 300, 42}},
      {"150 %: 300 x 42 is 450 x 63 with a margin of 12",
       {1000, 500, 520},
       300,
       42,
       monitor({0, 0, 2880, 1560}, 1.5),
       {775, 425, 450, 63}},
      {"too wide and too low", {1000, 500, 517}, 1200, 20, plain, {550, 462, 900, 30}},
      {"too narrow and too high", {1000, 500, 517}, 10, 500, plain, {960, 292, 80, 200}},
      {"125 %: halves round away from zero, the margin is cut",
       {1000, 500, 517},
       301,
       42,
       monitor({0, 0, 2400, 1300}, 1.25),
       {812, 437, 376, 53}},
      {"a work area smaller than the bubble: its top-left corner plus the margin",
       {50, 50, 60},
       300,
       42,
       monitor({0, 0, 200, 40}, 1.0),
       {8, 8, 300, 42}},
      {"a monitor left of and above the primary one",
       {-1000, -500, -483},
       300,
       42,
       monitor({-1920, -1080, 1920, 1040}, 1.0),
       {-1150, -550, 300, 42}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_bubble(c.anchor, c.w, c.h, c.on), c.expected) << c.name;
  }
}

TEST(FitBubble, ExtremeAnchorsStayInsideTheWorkArea) {
  const Monitor plain = monitor({0, 0, 1920, 1040}, 1.0);
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(fit_bubble({lo, lo, lo}, 300, 42, plain), (BubbleRect{8, 8, 300, 42}));
  EXPECT_EQ(fit_bubble({hi, hi, hi}, 300, 42, plain), (BubbleRect{1612, 990, 300, 42}));
}

// Two 800 x 600 outputs side by side: a caret near the right edge of the left one keeps
// the bubble wholly on the left one, 8 px inside its edge, however wide the bubble.
TEST(FitBubble, StaysOnTheCaretsMonitorNextToAnother) {
  const std::vector<Monitor> two{{{0, 0, 800, 600}, {0, 0, 800, 600}, 1.0, true},
                                 {{800, 0, 800, 600}, {800, 0, 800, 600}, 1.0, false}};
  const CaretAnchor caret{761, 300, 318};
  const BubbleRect r = fit_bubble(caret, 626, 60, monitor_for(two, caret.x, caret.top));
  EXPECT_EQ(r, (BubbleRect{800 - 626 - 8, 300 - 60 - 8, 626, 60}));
  const CaretAnchor right{805, 300, 318};
  EXPECT_EQ(fit_bubble(right, 300, 60, monitor_for(two, right.x, right.top)).x, 808);
}

TEST(MonitorFor, ContainingThenPrimaryThenFallback) {
  Monitor left = monitor({0, 0, 1920, 1040}, 1.0);
  left.primary = true;
  Monitor right = monitor({1920, 0, 2560, 1400}, 1.5);
  right.area = {1920, 0, 2560, 1440};  // the task bar is only outside the work area
  EXPECT_EQ(monitor_for({left, right}, 2000, 1420).scale, 1.5) << "the whole screen counts";
  EXPECT_EQ(monitor_for({left, right}, -5, 10).scale, 1.0) << "nowhere: the primary one";
  Monitor none = monitor_for({}, 10, 10);
  EXPECT_EQ(none.work_area, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(none.scale, 1.0);
}

// Finding the text cursor: foreground window 1 with a child control 2.
class FindAnchor : public ::testing::Test {
 protected:
  void SetUp() override {
    apps.front = 1;
    apps.windows[1].rect = Rect{100, 200, 800, 600};
    apps.windows[1].focus = 2;
    apps.windows[2].rect = Rect{130, 300, 400, 24};
  }
  AnchorFound find() { return find_anchor(apps, memory, pointer); }

  FakeForeground apps;
  CaretMemory memory;
  platform::CursorPosition pointer{12.7, 33.2};
};

TEST_F(FindAnchor, TheThreadsCaretComesFirstAndIsRemembered) {
  apps.windows[1].caret = CaretAnchor{140, 305, 322};
  apps.windows[2].acc_caret = Rect{999, 999, 1, 10};
  AnchorFound found = find();
  EXPECT_EQ(found.anchor, (CaretAnchor{140, 305, 322}));
  EXPECT_EQ(found.target, 1u);
  EXPECT_TRUE(apps.asked_accessibility.empty());
  EXPECT_EQ(memory.recall(1), (CaretAnchor{140, 305, 322}));
}

TEST_F(FindAnchor, AnEmptyThreadCaretIsNoCaret) {
  apps.windows[1].caret = CaretAnchor{140, 305, 305};
  EXPECT_EQ(find().anchor, (CaretAnchor{138, 300, 324})) << "the focused field";
}

TEST_F(FindAnchor, AccessibilityOfTheFocusedControlThenOfTheForegroundWindow) {
  apps.windows[2].acc_caret = Rect{150, 310, 2, 16};
  EXPECT_EQ(find().anchor, (CaretAnchor{150, 310, 326}));
  EXPECT_EQ(apps.asked_accessibility, std::vector<platform::NativeWindow>{2});

  apps.asked_accessibility.clear();
  apps.windows[2].acc_caret.reset();
  apps.windows[1].acc_caret = Rect{160, 320, 0, 18};
  EXPECT_EQ(find().anchor, (CaretAnchor{160, 320, 338}));
  EXPECT_EQ(apps.asked_accessibility, (std::vector<platform::NativeWindow>{2, 1}));
  EXPECT_EQ(memory.recall(1), (CaretAnchor{160, 320, 338})) << "stored with the foreground window";
}

TEST_F(FindAnchor, AccessibilityAnswersThatAreNoCaret) {
  for (Rect location : {Rect{0, 0, 2, 16}, Rect{150, 310, 2, 0}, Rect{150, 310, 2, -3}}) {
    apps.windows[2].acc_caret = location;
    EXPECT_EQ(find().anchor, (CaretAnchor{138, 300, 324})) << location.x << "," << location.height;
  }
  EXPECT_FALSE(memory.recall(1));
}

TEST_F(FindAnchor, WithoutThreadInformationTheForegroundWindowIsAsked) {
  apps.windows[1].thread_info = false;
  apps.windows[1].acc_caret = Rect{160, 320, 1, 18};
  EXPECT_EQ(find().anchor, (CaretAnchor{160, 320, 338}));
  EXPECT_EQ(apps.asked_accessibility, std::vector<platform::NativeWindow>{1});
}

TEST_F(FindAnchor, TheCaretFoundEarlierInTheSameWindowIsUsedWhenNoneIsFoundNow) {
  apps.windows[2].acc_caret = Rect{150, 310, 2, 16};
  (void)find();
  apps.windows[2].acc_caret.reset();
  EXPECT_EQ(find().anchor, (CaretAnchor{150, 310, 326})) << "the second time: remembered";

  // In another window the memory does not apply.
  apps.windows[3].rect = Rect{0, 0, 300, 90};
  apps.front = 3;
  AnchorFound other = find();
  EXPECT_EQ(other.anchor, (CaretAnchor{150, 30, 48}));
  EXPECT_EQ(other.target, 3u);
}

TEST_F(FindAnchor, TheFocusedSingleLineFieldIsNotRemembered) {
  EXPECT_EQ(find().anchor, (CaretAnchor{138, 300, 324}));
  EXPECT_FALSE(memory.recall(1));
}

TEST_F(FindAnchor, ATallFocusedControlGivesWayToTheWindowsUpperThird) {
  for (std::int32_t height : {160, 0}) {
    apps.windows[2].rect = Rect{130, 300, 400, height};
    EXPECT_EQ(find().anchor, (CaretAnchor{500, 400, 418})) << height;
  }
  apps.windows[2].rect = Rect{130, 300, 400, 159};
  EXPECT_EQ(find().anchor, (CaretAnchor{138, 300, 459}));
}

TEST_F(FindAnchor, TheFocusedControlBeingTheWindowItselfIsNoField) {
  apps.windows[1].focus = 1;
  apps.windows[1].rect = Rect{100, 200, 800, 100};
  EXPECT_EQ(find().anchor, (CaretAnchor{500, 233, 251}));
}

// X11: controls are no windows; the focus is the window itself and accessibility
// reports the focused control's extents without a caret.
TEST_F(FindAnchor, TheFocusedControlByAccessibilityWhereControlsAreNoWindows) {
  apps.windows[1].focus = 1;
  apps.windows[1].acc_focus = Rect{130, 300, 400, 24};
  EXPECT_EQ(find().anchor, (CaretAnchor{138, 300, 324}));
  EXPECT_FALSE(memory.recall(1)) << "a field is no caret";

  apps.windows[1].acc_focus = Rect{130, 300, 400, 160};  // a text area: the upper third
  EXPECT_EQ(find().anchor, (CaretAnchor{500, 400, 418}));

  // A focused child window that answers comes first (Windows' controls).
  apps.windows[1].focus = 2;
  apps.windows[1].acc_focus = Rect{10, 20, 30, 40};
  EXPECT_EQ(find().anchor, (CaretAnchor{138, 300, 324}));
}

TEST_F(FindAnchor, ThePointerWhenThereIsNoWindow) {
  apps.front = 0;
  AnchorFound found = find();
  EXPECT_EQ(found.anchor, (CaretAnchor{12, 33, 51}));
  EXPECT_EQ(found.target, 0u);
  EXPECT_TRUE(apps.asked_accessibility.empty());

  apps.front = 9;  // a window that answers nothing
  EXPECT_EQ(find().anchor, (CaretAnchor{12, 33, 51}));
  EXPECT_EQ(find().target, 9u);
}

}  // namespace
}  // namespace larkspan::desktop::quick
