// The quick-paste hook procedures, row by row: for each phase, key and key state, whether
// the event is swallowed, what the worker is sent and which shared values change.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quick/hook_procedures.h"
#include "quick_fakes.h"

namespace larkspan::desktop::quick {

// How a failed expectation shows an event.
void PrintTo(const QuickEvent& e, std::ostream* out) {
  *out << "event " << static_cast<int>(e.kind) << "(" << e.index << ")";
}

namespace {

using testing::FakeKeys;
using testing::RecordingSink;
using Kind = QuickEvent::Kind;
using Phase = QuickPhase;

// Windows virtual-key codes, named in capitals as the keys are labelled so that the rows
// of key events read like the keys pressed.
// NOLINTBEGIN(readability-identifier-naming)
constexpr std::uint16_t V = 0x56, LCTRL = 0xA2, RCTRL = 0xA3, CTRL = 0x11, LSHIFT = 0xA0, SHIFT = 0x10,
                        LALT = 0xA4, RALT = 0xA5, LWIN = 0x5B, RWIN = 0x5C;
// NOLINTEND(readability-identifier-naming)

// What the procedure's key record says of V: its press was eaten (and it is still down),
// so its auto-repeat and release are eaten too.
struct Flags {
  bool v_eaten = false;
  bool operator==(const Flags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Flags& f) { return out << "{v_eaten " << f.v_eaten << "}"; }

struct KeyRow {
  std::string name;
  Phase phase;
  std::uint8_t mode;
  bool let_go;
  std::set<std::uint16_t> held;
  Flags before;
  platform::KeyEvent event;
  bool swallow;
  std::vector<QuickEvent> sent;
  Phase phase_after;
  Flags after;
};

platform::KeyEvent press(std::uint16_t vk) { return {vk, true, false, 0}; }
platform::KeyEvent release(std::uint16_t vk) { return {vk, false, false, 0}; }
platform::KeyEvent injected(platform::KeyEvent e) {
  e.injected = true;
  return e;
}
// Injected by the program itself (its mark).
platform::KeyEvent ours(platform::KeyEvent e) {
  e.injected = true;
  e.ours = true;
  return e;
}
QuickEvent ev(Kind kind, std::uint64_t index = 0) { return {kind, index}; }

constexpr Flags none{};
constexpr Flags v_eaten{true};

void run_rows(const std::vector<KeyRow>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QuickValues values;
    values.mode = row.mode;
    values.let_go = row.let_go;
    values.set_phase(row.phase);
    // The keys down are those the procedure saw go down; an eaten V is down too.
    for (std::uint16_t key : row.held) values.keys.note(key, true);
    if (row.before.v_eaten) {
      values.keys.note(V, true);
      values.keys.eat(V);
    }
    RecordingSink sink;

    EXPECT_EQ(keyboard_procedure(row.event, values, sink), row.swallow);
    EXPECT_EQ(sink.sent, row.sent);
    EXPECT_EQ(values.current_phase(), row.phase_after);
    EXPECT_EQ((Flags{values.keys.eaten(V)}), row.after);
  }
}

const std::uint8_t hold = mode_hold, chord = mode_chord;
const bool sticky = false, let_go = true;

TEST(KeyboardProcedure, Idle) {
  run_rows({
      {"V held on after a close is swallowed",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       press(V),
       true,
       {},
       Phase::Idle,
       v_eaten},
      {"hold: plain Ctrl+V starts holding",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL},
       none,
       press(V),
       true,
       {ev(Kind::HoldStarted)},
       Phase::Holding,
       v_eaten},
      {"hold: right Ctrl counts as Ctrl",
       Phase::Idle,
       hold,
       sticky,
       {RCTRL},
       none,
       press(V),
       true,
       {ev(Kind::HoldStarted)},
       Phase::Holding,
       v_eaten},
      {"hold: Ctrl+Shift+V is untouched",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL, LSHIFT},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"chord: Ctrl+Shift+V opens",
       Phase::Idle,
       chord,
       sticky,
       {LCTRL, LSHIFT},
       none,
       press(V),
       true,
       {ev(Kind::ChordPressed)},
       Phase::Open,
       v_eaten},
      {"chord: plain Ctrl+V is untouched",
       Phase::Idle,
       chord,
       sticky,
       {LCTRL},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"Ctrl+Alt+V is untouched",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL, LALT},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"AltGr+V (Ctrl and Alt together) is untouched",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL, RALT},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"Win+Ctrl+V is untouched",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL, LWIN},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"right Win+Ctrl+V is untouched",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL, RWIN},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"V without Ctrl is untouched",
       Phase::Idle,
       hold,
       sticky,
       {},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"another program's Ctrl+V is never intercepted",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL},
       none,
       injected(press(V)),
       false,
       {},
       Phase::Idle,
       none},
      {"V release after a close is swallowed and clears the mark",
       Phase::Idle,
       hold,
       sticky,
       {},
       v_eaten,
       release(V),
       true,
       {},
       Phase::Idle,
       none},
      {"V release after a paste by the worker is swallowed once",
       Phase::Idle,
       hold,
       sticky,
       {},
       v_eaten,
       release(V),
       true,
       {},
       Phase::Idle,
       none},
      {"a plain V release passes",
       Phase::Idle,
       hold,
       sticky,
       {},
       none,
       release(V),
       false,
       {},
       Phase::Idle,
       none},
      {"another key passes",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL},
       none,
       press(0x42),
       false,
       {},
       Phase::Idle,
       none},
  });
}

TEST(KeyboardProcedure, Holding) {
  run_rows({
      {"V auto-repeat is swallowed",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       press(V),
       true,
       {},
       Phase::Holding,
       v_eaten},
      {"V release is a tap",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       release(V),
       true,
       {ev(Kind::Tap)},
       Phase::Idle,
       none},
      {"a modifier press passes",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       press(LSHIFT),
       false,
       {},
       Phase::Holding,
       v_eaten},
      {"another key is held back, to be pressed after the paste",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       press(0x42),
       true,
       {ev(Kind::TapBeforeKey, 0x42)},
       Phase::Idle,
       v_eaten},
      {"left Ctrl let go early",
       Phase::Holding,
       hold,
       sticky,
       {},
       v_eaten,
       release(LCTRL),
       false,
       {ev(Kind::CtrlReleasedEarly)},
       Phase::Idle,
       v_eaten},
      {"right Ctrl let go early",
       Phase::Holding,
       hold,
       sticky,
       {},
       v_eaten,
       release(RCTRL),
       false,
       {ev(Kind::CtrlReleasedEarly)},
       Phase::Idle,
       v_eaten},
      {"generic Ctrl let go early",
       Phase::Holding,
       hold,
       sticky,
       {},
       v_eaten,
       release(CTRL),
       false,
       {ev(Kind::CtrlReleasedEarly)},
       Phase::Idle,
       v_eaten},
      {"another release passes",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       release(LSHIFT),
       false,
       {},
       Phase::Holding,
       v_eaten},
      {"our own injected V release passes",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       ours(release(V)),
       false,
       {},
       Phase::Holding,
       v_eaten},
  });
}

TEST(KeyboardProcedure, OpenSteering) {
  std::vector<KeyRow> rows = {
      {"V auto-repeat",
       Phase::Open,
       hold,
       let_go,
       {LCTRL},
       v_eaten,
       press(V),
       true,
       {},
       Phase::Open,
       v_eaten},
      {"let go: fresh V moves on",
       Phase::Open,
       hold,
       let_go,
       {LCTRL},
       none,
       press(V),
       true,
       {ev(Kind::Next)},
       Phase::Open,
       v_eaten},
      {"let go: fresh V with Shift moves back",
       Phase::Open,
       chord,
       let_go,
       {LCTRL, LSHIFT},
       none,
       press(V),
       true,
       {ev(Kind::Previous)},
       Phase::Open,
       v_eaten},
      {"stays open: fresh V chooses, Ctrl not needed",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       press(V),
       true,
       {ev(Kind::ChooseLit)},
       Phase::Open,
       v_eaten},
      {"V release", Phase::Open, hold, sticky, {}, v_eaten, release(V), true, {}, Phase::Open, none},
      {"Space chooses in the stays-open style",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       press(0x20),
       true,
       {ev(Kind::ChooseLit)},
       Phase::Open,
       none},
      {"Space closes in the let-go style and reaches the application",
       Phase::Open,
       hold,
       let_go,
       {LCTRL},
       none,
       press(0x20),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle,
       none},
      {"Esc cancels",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       press(0x1B),
       true,
       {ev(Kind::Cancel)},
       Phase::Open,
       none},
      {"a modifier press passes",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       press(LSHIFT),
       false,
       {},
       Phase::Open,
       none},
      {"the Windows key passes",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       press(LWIN),
       false,
       {},
       Phase::Open,
       none},
      {"an unknown phase value counts as open",
       Phase{7},
       hold,
       sticky,
       {},
       none,
       press(0x1B),
       true,
       {ev(Kind::Cancel)},
       Phase::Open,
       none},
  };
  // Keys that steer, in both styles alike.
  const std::pair<std::uint16_t, QuickEvent> steering[] = {
      {0x09, ev(Kind::Next)},        {0x27, ev(Kind::Next)},        {0x28, ev(Kind::Next)},
      {0x25, ev(Kind::Previous)},    {0x26, ev(Kind::Previous)},    {0x24, ev(Kind::First)},
      {0x23, ev(Kind::Last)},        {0x0D, ev(Kind::ChooseLit)},   {0x31, ev(Kind::ChooseAt, 0)},
      {0x39, ev(Kind::ChooseAt, 8)}, {0x61, ev(Kind::ChooseAt, 0)}, {0x69, ev(Kind::ChooseAt, 8)},
  };
  for (const auto& [vk, sent] : steering) {
    for (bool style : {sticky, let_go}) {
      rows.push_back({"key " + std::to_string(vk) + (style ? " let go" : " sticky"),
                      Phase::Open,
                      hold,
                      style,
                      {LCTRL},
                      none,
                      press(vk),
                      true,
                      {sent},
                      Phase::Open,
                      none});
    }
  }
  // Keys the bubble does not use close it and reach the application: a letter, the
  // digit 0 and the pad's 0, Page Up/Down, F5, Backspace, Delete.
  for (std::uint16_t vk : {0x41, 0x30, 0x60, 0x21, 0x22, 0x74, 0x08, 0x2E}) {
    rows.push_back({"other key " + std::to_string(vk),
                    Phase::Open,
                    hold,
                    sticky,
                    {},
                    none,
                    press(vk),
                    false,
                    {ev(Kind::Cancel)},
                    Phase::Idle,
                    none});
  }
  run_rows(rows);
}

TEST(KeyboardProcedure, OpenCtrlRelease) {
  run_rows({
      {"let go: left Ctrl while the right one is down",
       Phase::Open,
       hold,
       let_go,
       {RCTRL},
       none,
       release(LCTRL),
       false,
       {},
       Phase::Open,
       none},
      {"let go: right Ctrl while the left one is down",
       Phase::Open,
       hold,
       let_go,
       {LCTRL},
       none,
       release(RCTRL),
       false,
       {},
       Phase::Open,
       none},
      {"let go: the last Ctrl chooses",
       Phase::Open,
       hold,
       let_go,
       {},
       none,
       release(LCTRL),
       false,
       {ev(Kind::ChooseLit)},
       Phase::Open,
       none},
      {"let go: the right Ctrl last",
       Phase::Open,
       hold,
       let_go,
       {},
       none,
       release(RCTRL),
       false,
       {ev(Kind::ChooseLit)},
       Phase::Open,
       none},
      {"let go: the generic Ctrl always chooses",
       Phase::Open,
       hold,
       let_go,
       {LCTRL},
       none,
       release(CTRL),
       false,
       {ev(Kind::ChooseLit)},
       Phase::Open,
       none},
      {"stays open: Ctrl release does nothing",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       release(LCTRL),
       false,
       {},
       Phase::Open,
       none},
      {"another release passes",
       Phase::Open,
       hold,
       let_go,
       {},
       none,
       release(0x0D),
       false,
       {},
       Phase::Open,
       none},
  });
}

// The rows that follow from the procedure's own record of the keys: the rest of an eaten
// press, other programs' injected keys, and the system's shortcuts while open.
TEST(KeyboardProcedure, RecordedKeysInjectedKeysAndSystemShortcuts) {
  // NOLINTNEXTLINE(readability-identifier-naming): keys, named as V above
  constexpr std::uint16_t TAB = 0x09, ENTER = 0x0D, LEFT = 0x25, B = 0x42;
  run_rows({
      {"Idle: the auto-repeat of a V that passed starts no hold",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL, V},
       none,
       press(V),
       false,
       {},
       Phase::Idle,
       none},
      {"Idle: another program's key still goes through the eaten rule",
       Phase::Idle,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       injected(press(V)),
       true,
       {},
       Phase::Idle,
       v_eaten},
      {"Holding: another program's Ctrl let go is Ctrl let go",
       Phase::Holding,
       hold,
       sticky,
       {},
       v_eaten,
       injected(release(LCTRL)),
       false,
       {ev(Kind::CtrlReleasedEarly)},
       Phase::Idle,
       v_eaten},
      {"Holding: another program's key is held back too",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       injected(press(B)),
       true,
       {ev(Kind::TapBeforeKey, B)},
       Phase::Idle,
       v_eaten},
      {"Holding: our own key passes untouched",
       Phase::Holding,
       hold,
       sticky,
       {LCTRL},
       v_eaten,
       ours(press(B)),
       false,
       {},
       Phase::Holding,
       v_eaten},
      {"Open: Alt+Tab closes and passes",
       Phase::Open,
       hold,
       sticky,
       {LCTRL, LALT},
       none,
       press(TAB),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle,
       none},
      {"Open: Alt+Enter closes and passes",
       Phase::Open,
       hold,
       sticky,
       {RALT},
       none,
       press(ENTER),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle,
       none},
      {"Open: Win+Left closes and passes",
       Phase::Open,
       hold,
       let_go,
       {LCTRL, LWIN},
       none,
       press(LEFT),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle,
       none},
      {"Open: right Win+1 closes and passes",
       Phase::Open,
       hold,
       sticky,
       {RWIN},
       none,
       press(0x31),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle,
       none},
      {"Open: Alt+V closes and passes",
       Phase::Open,
       hold,
       let_go,
       {LCTRL, LALT},
       none,
       press(V),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle,
       none},
      {"Open: V's auto-repeat stays eaten with Alt down",
       Phase::Open,
       hold,
       let_go,
       {LCTRL, LALT},
       v_eaten,
       press(V),
       true,
       {},
       Phase::Open,
       v_eaten},
      {"Open: the Alt press itself changes nothing",
       Phase::Open,
       hold,
       sticky,
       {LCTRL},
       none,
       press(LALT),
       false,
       {},
       Phase::Open,
       none},
      {"Open: another program's Ctrl let go chooses",
       Phase::Open,
       hold,
       let_go,
       {},
       none,
       injected(release(LCTRL)),
       false,
       {ev(Kind::ChooseLit)},
       Phase::Open,
       none},
      {"Open: another program's arrow steers",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       injected(press(0x27)),
       true,
       {ev(Kind::Next)},
       Phase::Open,
       none},
      {"Open: our own Enter passes untouched",
       Phase::Open,
       hold,
       sticky,
       {},
       none,
       ours(press(ENTER)),
       false,
       {},
       Phase::Open,
       none},
      {"Open: a V release not eaten passes",
       Phase::Open,
       hold,
       sticky,
       {LCTRL, V},
       none,
       release(V),
       false,
       {},
       Phase::Open,
       none},
  });
}

// Ctrl is what the procedure saw, whoever injected it, except the program itself.
TEST(KeyboardProcedure, CtrlIsReadFromTheEventsSeen) {
  struct Case {
    std::string name;
    platform::KeyEvent ctrl;
    bool holds;
  };
  const Case cases[] = {
      {"the user's Ctrl", press(LCTRL), true},
      {"a key remapper's injected Ctrl", injected(press(LCTRL)), true},
      {"a remapper's generic Ctrl", injected(press(CTRL)), true},
      {"the program's own Ctrl", ours(press(CTRL)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuickValues values;
    values.mode = mode_hold;
    RecordingSink sink;
    EXPECT_FALSE(keyboard_procedure(c.ctrl, values, sink));
    EXPECT_EQ(keyboard_procedure(press(V), values, sink), c.holds);
    EXPECT_EQ(values.current_phase(), c.holds ? Phase::Holding : Phase::Idle);
  }
}

// The keys the open bubble takes to choose or cancel are eaten whole: their release (and
// auto-repeat) never reaches the application once the bubble has closed.
TEST(KeyboardProcedure, AChoosingKeyIsEatenWhole) {
  for (std::uint16_t vk :
       {std::uint16_t{0x0D}, std::uint16_t{0x1B}, std::uint16_t{0x32}, std::uint16_t{0x62}}) {
    SCOPED_TRACE(vk);
    QuickValues values;
    values.mode = mode_hold;
    values.set_phase(Phase::Open);
    RecordingSink sink;
    EXPECT_TRUE(keyboard_procedure(press(vk), values, sink));
    values.set_phase(Phase::Idle);  // the worker closed the bubble
    EXPECT_TRUE(keyboard_procedure(press(vk), values, sink)) << "auto-repeat";
    EXPECT_TRUE(keyboard_procedure(release(vk), values, sink));
    EXPECT_FALSE(keyboard_procedure(press(vk), values, sink)) << "a new press is the application's";
  }
}

// A whole release-style story: Ctrl let go while V is still held chooses, and the rest of
// the V press (auto-repeat, release) is eaten after the bubble closed; also with quick
// paste switched off meanwhile.
TEST(KeyboardProcedure, VHeldPastTheChoiceIsEaten) {
  for (bool switched_off : {false, true}) {
    SCOPED_TRACE(switched_off ? "switched off meanwhile" : "on");
    QuickValues values;
    values.mode = mode_hold;
    values.let_go = true;
    RecordingSink sink;
    keyboard_procedure(press(LCTRL), values, sink);
    EXPECT_TRUE(keyboard_procedure(press(V), values, sink));
    ASSERT_TRUE(values.open_from_holding());
    EXPECT_FALSE(keyboard_procedure(release(LCTRL), values, sink));
    EXPECT_EQ(sink.sent.back(), ev(Kind::ChooseLit));
    values.set_phase(Phase::Idle);  // the choice closed the bubble
    if (switched_off) values.mode = mode_off;
    EXPECT_TRUE(values.keys.is_down(V));
    EXPECT_TRUE(keyboard_procedure(press(V), values, sink));
    EXPECT_TRUE(keyboard_procedure(press(V), values, sink));
    EXPECT_TRUE(keyboard_procedure(release(V), values, sink));
    EXPECT_FALSE(values.keys.is_down(V));
    EXPECT_FALSE(keyboard_procedure(press(V), values, sink)) << "Ctrl is up: a plain v";
  }
}

TEST(KeyboardProcedure, ModeOffPassesEverything) {
  for (Phase phase : {Phase::Idle, Phase::Holding, Phase::Open}) {
    for (auto event : {press(V), release(V), press(0x1B), release(LCTRL)}) {
      QuickValues values;
      values.set_phase(phase);
      values.keys.note(LCTRL, true);
      values.keys.note(LSHIFT, true);
      RecordingSink sink;
      EXPECT_FALSE(keyboard_procedure(event, values, sink));
      EXPECT_TRUE(sink.sent.empty());
    }
  }
}

// A whole hold as the hook sees it: Ctrl down, V down, auto-repeat, the worker opens the
// bubble, V is let go, another V steps; the values carry the story between events.
TEST(KeyboardProcedure, AHoldThenSteeringInTheLetGoStyle) {
  QuickValues values;
  values.mode = mode_hold;
  values.let_go = true;
  RecordingSink sink;
  EXPECT_FALSE(keyboard_procedure(press(LCTRL), values, sink));
  EXPECT_TRUE(keyboard_procedure(press(V), values, sink));
  EXPECT_TRUE(keyboard_procedure(press(V), values, sink));
  ASSERT_TRUE(values.open_from_holding());
  EXPECT_FALSE(values.open_from_holding()) << "exactly once";
  EXPECT_TRUE(keyboard_procedure(press(V), values, sink)) << "still the first press";
  EXPECT_TRUE(keyboard_procedure(release(V), values, sink));
  EXPECT_TRUE(keyboard_procedure(press(V), values, sink));
  EXPECT_FALSE(keyboard_procedure(release(LCTRL), values, sink));
  EXPECT_EQ(sink.sent, (std::vector<QuickEvent>{ev(Kind::HoldStarted), ev(Kind::Next), ev(Kind::ChooseLit)}));
}

// Mouse events.
struct MouseRow {
  std::string name;
  Phase phase;
  std::uint8_t close;
  platform::MouseEvent event;
  bool swallow;
  std::vector<QuickEvent> sent;
  Phase phase_after;
  bool right_release_marked = false;
};

platform::MouseEvent mouse(platform::MouseAction action, std::int32_t x, std::int32_t y,
                           std::int32_t wheel = 0, std::uint32_t time = 0) {
  return {action, x, y, wheel, false, time};
}

platform::MouseEvent injected_mouse(platform::MouseEvent e) {
  e.injected = true;
  return e;
}

TEST(MouseProcedure, ByPhaseCloseStyleAndPlace) {
  using A = platform::MouseAction;
  const std::uint8_t outside = close_outside, dbl = close_double, right = close_right;
  const std::int32_t in_x = 150, in_y = 120, out_x = 600, out_y = 600;
  const std::vector<MouseRow> rows = {
      {"wheel towards the user steps on, anywhere",
       Phase::Open,
       outside,
       mouse(A::Wheel, out_x, out_y, -120),
       true,
       {ev(Kind::Next)},
       Phase::Open},
      {"wheel away steps back",
       Phase::Open,
       dbl,
       mouse(A::Wheel, in_x, in_y, 120),
       true,
       {ev(Kind::Previous)},
       Phase::Open},
      {"wheel while idle scrolls as usual",
       Phase::Idle,
       outside,
       mouse(A::Wheel, out_x, out_y, -120),
       false,
       {},
       Phase::Idle},
      {"wheel while holding",
       Phase::Holding,
       outside,
       mouse(A::Wheel, out_x, out_y, -120),
       false,
       {},
       Phase::Holding},
      {"left press inside is the page's",
       Phase::Open,
       outside,
       mouse(A::LeftDown, in_x, in_y),
       false,
       {},
       Phase::Open},
      {"outside: left press elsewhere closes and passes",
       Phase::Open,
       outside,
       mouse(A::LeftDown, out_x, out_y),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle},
      {"outside: right press elsewhere",
       Phase::Open,
       outside,
       mouse(A::RightDown, out_x, out_y),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle},
      {"outside: right press inside",
       Phase::Open,
       outside,
       mouse(A::RightDown, in_x, in_y),
       false,
       {},
       Phase::Open},
      {"outside: middle press elsewhere",
       Phase::Open,
       outside,
       mouse(A::MiddleDown, out_x, out_y),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle},
      {"outside: middle press inside",
       Phase::Open,
       outside,
       mouse(A::MiddleDown, in_x, in_y),
       false,
       {},
       Phase::Open},
      {"right: left press elsewhere does nothing",
       Phase::Open,
       right,
       mouse(A::LeftDown, out_x, out_y),
       false,
       {},
       Phase::Open},
      {"right: right press elsewhere closes and passes",
       Phase::Open,
       right,
       mouse(A::RightDown, out_x, out_y),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle},
      {"right: right press inside closes and is swallowed",
       Phase::Open,
       right,
       mouse(A::RightDown, in_x, in_y),
       true,
       {ev(Kind::Cancel)},
       Phase::Idle,
       true},
      {"right: middle press elsewhere",
       Phase::Open,
       right,
       mouse(A::MiddleDown, out_x, out_y),
       false,
       {},
       Phase::Open},
      {"double: right press elsewhere",
       Phase::Open,
       dbl,
       mouse(A::RightDown, out_x, out_y),
       false,
       {},
       Phase::Open},
      {"double: middle press elsewhere",
       Phase::Open,
       dbl,
       mouse(A::MiddleDown, out_x, out_y),
       false,
       {},
       Phase::Open},
      {"moves pass", Phase::Open, outside, mouse(A::Move, out_x, out_y), false, {}, Phase::Open},
      {"releases pass", Phase::Open, outside, mouse(A::LeftUp, out_x, out_y), false, {}, Phase::Open},
      {"the right edge is outside",
       Phase::Open,
       outside,
       mouse(A::LeftDown, 300, in_y),
       false,
       {ev(Kind::Cancel)},
       Phase::Idle},
      {"the left edge is inside", Phase::Open, outside, mouse(A::LeftDown, 100, 100), false, {}, Phase::Open},
      {"another program's wheel steers nothing",
       Phase::Open,
       outside,
       injected_mouse(mouse(A::Wheel, out_x, out_y, -120)),
       false,
       {},
       Phase::Open},
      {"another program's click outside closes nothing",
       Phase::Open,
       outside,
       injected_mouse(mouse(A::LeftDown, out_x, out_y)),
       false,
       {},
       Phase::Open},
      {"another program's right click on the bubble closes nothing",
       Phase::Open,
       right,
       injected_mouse(mouse(A::RightDown, in_x, in_y)),
       false,
       {},
       Phase::Open},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QuickValues values;
    values.close = row.close;
    values.set_phase(row.phase);
    values.set_bubble_rect(100, 100, 300, 150);
    FakeKeys keys;
    RecordingSink sink;
    EXPECT_EQ(mouse_procedure(row.event, keys, values, sink), row.swallow);
    EXPECT_EQ(sink.sent, row.sent);
    EXPECT_EQ(values.current_phase(), row.phase_after);
    EXPECT_EQ(values.swallow_next_right_release.load(), row.right_release_marked);
  }
}

TEST(MouseProcedure, TheRightReleaseAfterASwallowedPressIsSwallowedInAnyPhase) {
  using A = platform::MouseAction;
  QuickValues values;
  values.close = close_right;
  values.set_phase(Phase::Open);
  values.set_bubble_rect(100, 100, 300, 150);
  FakeKeys keys;
  RecordingSink sink;
  EXPECT_TRUE(mouse_procedure(mouse(A::RightDown, 150, 120), keys, values, sink));
  ASSERT_EQ(values.current_phase(), Phase::Idle);
  EXPECT_TRUE(mouse_procedure(mouse(A::RightUp, 150, 120), keys, values, sink));
  EXPECT_FALSE(mouse_procedure(mouse(A::RightUp, 150, 120), keys, values, sink)) << "once only";
}

TEST(MouseProcedure, AnUnplacedBubbleHasNoInside) {
  QuickValues values;
  values.set_phase(Phase::Open);
  FakeKeys keys;
  RecordingSink sink;
  EXPECT_FALSE(mouse_procedure(mouse(platform::MouseAction::LeftDown, 0, 0), keys, values, sink));
  EXPECT_EQ(sink.sent, std::vector<QuickEvent>{ev(Kind::Cancel)});
}

TEST(MouseProcedure, DoubleClickStyleClosesOnTheSecondPressOnly) {
  using A = platform::MouseAction;
  struct Press {
    std::int32_t x, y;
    std::uint32_t time;
    bool closes;
  };
  struct Case {
    std::string name;
    std::vector<Press> presses;
  };
  const std::vector<Case> cases = {
      {"one click leaves it open", {{600, 600, 1000, false}}},
      {"a double click within the time", {{600, 600, 1000, false}, {603, 595, 1500, true}}},
      {"too slow", {{600, 600, 1000, false}, {600, 600, 1501, false}}},
      {"six pixels apart", {{600, 600, 1000, false}, {606, 600, 1100, false}}},
      {"too slow, then a quick third press pairs with the second",
       {{600, 600, 1000, false}, {600, 600, 2000, false}, {601, 601, 2100, true}}},
      {"across the stamp's wrap", {{600, 600, 0xFFFFFF00u, false}, {600, 600, 0x40u, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuickValues values;
    values.close = close_double;
    values.set_phase(Phase::Open);
    values.set_bubble_rect(100, 100, 300, 150);
    FakeKeys keys;
    for (const auto& p : c.presses) {
      RecordingSink sink;
      EXPECT_FALSE(mouse_procedure(mouse(A::LeftDown, p.x, p.y, 0, p.time), keys, values, sink))
          << "a closing click is passed on";
      EXPECT_EQ(sink.sent.size(), p.closes ? 1u : 0u) << "press at " << p.time;
      values.set_phase(Phase::Open);
    }
  }
}

TEST(DoubleClick, Arithmetic) {
  struct Case {
    std::uint32_t last_time;
    std::int32_t last_x, last_y;
    std::uint32_t time;
    std::int32_t x, y;
    bool expected;
  };
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t hi = std::numeric_limits<std::int32_t>::max();
  const Case cases[] = {
      {1000, 10, 10, 1500, 10, 10, true},  // exactly the double-click time
      {1000, 10, 10, 1501, 10, 10, false},
      {1000, 10, 10, 1000, 15, 5, true},  // five pixels on each axis
      {1000, 10, 10, 1000, 16, 10, false},
      {1000, 10, 10, 1000, 10, 4, false},
      {0xFFFFFF00u, 0, 0, 244, 0, 0, true},  // 500 ms across the wrap
      {0xFFFFFF00u, 0, 0, 245, 0, 0, false},
      {2000, 0, 0, 1999, 0, 0, false},      // an earlier stamp is a long time ago
      {1000, lo, lo, 1000, hi, hi, false},  // no overflow at the extremes
      {1000, hi, lo, 1000, hi - 5, lo + 5, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(completes_double_click(c.last_time, c.last_x, c.last_y, c.time, c.x, c.y, 500), c.expected)
        << c.last_time << " -> " << c.time << " (" << c.last_x << "," << c.last_y << ") -> (" << c.x << ","
        << c.y << ")";
  }
}

TEST(QuickSettings, DerivedValues) {
  struct Case {
    std::string quick, pick;
    std::uint32_t hold_ms;
    std::string close;
    QuickSettingsValues expected;
  };
  const Case cases[] = {
      {"hold", "sticky", 400, "outside", {mode_hold, false, 400, close_outside}},
      {"chord", "release", 650, "double", {mode_chord, true, 650, close_double}},
      {"off", "click", 250, "right", {mode_off, false, 250, close_right}},
      {"something", "release", 100, "elsewhere", {mode_off, true, 150, close_outside}},
      {"hold", "sticky", 5000, "outside", {mode_hold, false, 1500, close_outside}},
  };
  for (const auto& c : cases) {
    Settings s;
    s.quick = c.quick;
    s.quick_pick = c.pick;
    s.quick_hold_ms = c.hold_ms;
    s.quick_close = c.close;
    EXPECT_EQ(derive_quick_values(s), c.expected) << c.quick << " " << c.pick << " " << c.hold_ms;
    QuickValues values;
    values.set_phase(QuickPhase::Open);
    apply_quick_values(values, s);
    EXPECT_EQ((QuickSettingsValues{values.mode, values.let_go, values.hold_ms, values.close}), c.expected);
    EXPECT_EQ(values.current_phase(), QuickPhase::Open) << "a phase in progress goes on";
  }
}

}  // namespace
}  // namespace larkspan::desktop::quick
