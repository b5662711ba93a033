// The X11 grab thread's choices without an X server: recorded XI2 key sequences (raw
// events and the events a grab delivered, as the server sends them) through the
// translation of key symbols, the grab session and the program's own keyboard
// procedure, checking what is kept, what is replayed, when the whole keyboard is grabbed
// and let go, and which events count as synthesised or as the program's own.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grab_session.h"
#include "key_symbols.h"
#include "own_strokes.h"
#include "quick/hook_procedures.h"
#include "quick/quick_values.h"

namespace lb = larkspan::linux_backend;
namespace quick = larkspan::desktop::quick;
namespace vk = larkspan::platform::vk;
using lb::GrabChange;
using Kind = quick::QuickEvent::Kind;

namespace {

TEST(KeySymbols, TranslatesTheKeysTheProceduresName) {
  struct Case {
    const char* what;
    unsigned long level0, level1;
    bool num_lock;
    std::uint16_t vk;
  };
  const Case cases[] = {
      {"v", XK_v, XK_V, false, vk::v},
      {"V with Caps Lock's symbol first", XK_V, XK_v, false, vk::v},
      {"digit row", XK_2, XK_at, false, 0x32},
      {"AZERTY digit row (é, Shift: 2)", XK_eacute, XK_2, false, 0x32},
      {"keypad 3, Num Lock on", XK_KP_Next, XK_KP_3, true, 0x63},
      {"keypad 3, Num Lock off", XK_KP_Next, XK_KP_3, false, 0x22},
      {"keypad 1, Num Lock off", XK_KP_End, XK_KP_1, false, vk::end},
      {"Tab", XK_Tab, XK_ISO_Left_Tab, false, vk::tab},
      {"Return", XK_Return, 0, false, vk::enter},
      {"keypad Enter", XK_KP_Enter, 0, false, vk::enter},
      {"Space", XK_space, 0, false, vk::space},
      {"Escape", XK_Escape, 0, false, vk::escape},
      {"Home", XK_Home, 0, false, vk::home},
      {"End", XK_End, 0, false, vk::end},
      {"Left", XK_Left, 0, false, vk::left},
      {"Down", XK_Down, 0, false, vk::down},
      {"left Ctrl", XK_Control_L, 0, false, vk::left_control},
      {"right Ctrl", XK_Control_R, 0, false, vk::right_control},
      {"left Shift", XK_Shift_L, 0, false, vk::left_shift},
      {"right Shift", XK_Shift_R, 0, false, vk::right_shift},
      {"left Alt (Meta on level 1)", XK_Alt_L, XK_Meta_L, false, vk::left_alt},
      {"AltGr", XK_ISO_Level3_Shift, 0, false, vk::right_alt},
      {"left Super", XK_Super_L, 0, false, vk::left_win},
      {"right Super", XK_Super_R, 0, false, vk::right_win},
      {"a key without a name", XK_Print, 0, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lb::vk_of_keysyms(c.level0, c.level1, c.num_lock), c.vk) << c.what;
  }
}

TEST(KeySymbols, EveryKeyTheProgramPressesHasASymbolThatTranslatesBack) {
  // The keys of a paste, of the terminals' pastes and of a key held back behind a tap.
  const std::uint16_t pressed[] = {vk::control, vk::left_control, vk::right_control, vk::shift,   vk::v,
                                   vk::insert,  vk::enter,        vk::tab,           vk::digit_1, 'B'};
  for (std::uint16_t code : pressed) {
    const unsigned long sym = lb::keysym_of_vk(code);
    ASSERT_NE(sym, 0u) << code;
    const std::uint16_t back = lb::vk_of_keysyms(sym, 0, false);
    // The generic codes come back as the left key they press.
    const std::uint16_t expected = code == vk::control ? vk::left_control
                                   : code == vk::shift ? vk::left_shift
                                                       : code;
    EXPECT_EQ(back, expected) << code;
  }
  EXPECT_EQ(lb::keysym_of_vk(0xFF), 0u);
}

class Sink final : public quick::QuickSink {
 public:
  void send(const quick::QuickEvent& event) override { sent.push_back(event.kind); }
  std::vector<Kind> sent;
};

// Key codes of a common keyboard map, and the devices of a server with one real
// keyboard: the master, its physical keyboard, the XTEST keyboard.
constexpr unsigned kc_ctrl = 37, kc_shift = 50, kc_v = 55, kc_b = 56, kc_2 = 11, kc_escape = 9;
constexpr int master = 3, physical = 8, xtest = 5;

std::uint16_t vk_of(unsigned keycode) {
  switch (keycode) {
    case kc_ctrl:
      return vk::left_control;
    case kc_shift:
      return vk::left_shift;
    case kc_v:
      return vk::v;
    case kc_b:
      return 'B';
    case kc_2:
      return 0x32;
    case kc_escape:
      return vk::escape;
    default:
      return 0;
  }
}

// One event as the server sends it.
struct Recorded {
  bool grabbed;
  bool down;
  unsigned keycode;
  int source;
  std::uint32_t time;
};

// The hook procedures as the program wires them (quick_start.cpp), over values and a
// sink of the test's own.
class GrabSessionTest : public ::testing::Test {
 protected:
  GrabSessionTest() {
    values.mode.store(quick::mode_hold);
    procedures.keyboard = [this](const larkspan::platform::KeyEvent& e) {
      seen.push_back(e);
      return quick::keyboard_procedure(e, values, sink);
    };
    procedures.keeping = [this] {
      return values.current_phase() != quick::QuickPhase::Idle || values.keys.eating_any();
    };
    session.set_v_keycode(kc_v);
  }

  static lb::XiKeyEvent event(const Recorded& r) {
    lb::XiKeyEvent e;
    e.grabbed = r.grabbed;
    e.down = r.down;
    e.keycode = r.keycode;
    e.vk = vk_of(r.keycode);
    e.xtest = r.source == xtest;
    e.sourceid = r.source;
    e.time = r.time;
    return e;
  }
  // The raw event, then (when a grab delivers it too) its grabbed twin, as the server
  // sends them; the answer to the grabbed one.
  lb::GrabAnswer key(bool down, unsigned keycode, bool through_grab, int source = physical) {
    const std::uint32_t t = ++time;
    session.on_raw(event({false, down, keycode, source, t}), now);
    if (!through_grab) return {};
    return session.on_grabbed(event({true, down, keycode, source, t}), now);
  }
  // The server's auto-repeat of a grabbed key: from the master, with no raw twin.
  lb::GrabAnswer repeat(unsigned keycode) {
    return session.on_grabbed(event({true, true, keycode, master, ++time}), now);
  }

  quick::QuickValues values;
  Sink sink;
  std::vector<larkspan::platform::KeyEvent> seen;
  larkspan::platform::HookProcedures procedures;
  lb::OwnKeyStrokes own;
  lb::GrabSession session{procedures, own};
  std::uint32_t time = 1000;
  std::int64_t now = 50'000;
};

void expect_answer(const lb::GrabAnswer& answer, bool keep, GrabChange grab, const std::string& what) {
  EXPECT_EQ(answer.keep, keep) << what;
  EXPECT_EQ(answer.grab, grab) << what;
}

TEST_F(GrabSessionTest, ATapKeepsVThenTheProgramsOwnVIsReplayedOnce) {
  key(true, kc_ctrl, false);
  expect_answer(key(true, kc_v, true), true, GrabChange::Take, "V press: held back, keyboard grabbed");
  expect_answer(key(false, kc_v, true), true, GrabChange::Release, "V release: kept, keyboard let go");
  EXPECT_EQ(sink.sent, (std::vector<Kind>{Kind::HoldStarted, Kind::Tap}));

  // The worker's V, sent with XTest while the user's Ctrl is down, meets the passive
  // grab again: it is the program's own and goes to the application.
  own.note(kc_v, true, now);
  own.note(kc_v, false, now);
  expect_answer(key(true, kc_v, true, xtest), false, GrabChange::None, "own V press");
  expect_answer(key(false, kc_v, true, xtest), false, GrabChange::None, "own V release");
  key(false, kc_ctrl, false);

  // Every event reached the procedure once, the raw twins of grabbed events included.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_FALSE(seen[1].injected);
  EXPECT_TRUE(seen[3].injected && seen[3].ours);
  EXPECT_TRUE(seen[4].injected && seen[4].ours);
  EXPECT_FALSE(values.keys.held(vk::v));
  EXPECT_FALSE(values.keys.held(vk::left_control));
  EXPECT_FALSE(session.keyboard_grabbed());
}

TEST_F(GrabSessionTest, HoldRepeatAndADigitAreKeptUntilTheLastReleaseThenTheKeyboardIsLetGo) {
  key(true, kc_ctrl, false);
  expect_answer(key(true, kc_v, true), true, GrabChange::Take, "V press");
  for (int i = 0; i < 3; ++i) expect_answer(repeat(kc_v), true, GrabChange::None, "V auto-repeat");
  ASSERT_TRUE(values.open_from_holding());  // the worker: the hold time ran out

  expect_answer(key(true, kc_2, true), true, GrabChange::None, "2 chooses");
  values.set_phase(quick::QuickPhase::Idle);  // the worker closes the bubble
  expect_answer(key(false, kc_2, true), true, GrabChange::None, "2 release, V still down");
  expect_answer(key(false, kc_v, true), true, GrabChange::Release, "V release: the last kept key");
  // Ctrl's release goes its usual way, through no grab.
  key(false, kc_ctrl, false);
  EXPECT_EQ(sink.sent, (std::vector<Kind>{Kind::HoldStarted, Kind::ChooseAt}));
  EXPECT_FALSE(session.keyboard_grabbed());
}

TEST_F(GrabSessionTest, AKeyPassedWithTheBubbleOpenIsReplayedAndTheKeyboardGrabbedAgain) {
  values.let_go.store(true);
  key(true, kc_ctrl, false);
  key(true, kc_v, true);
  ASSERT_TRUE(values.open_from_holding());
  key(false, kc_v, true);
  // Shift (to step back) passes: the replay ends the grab, which is taken again at once.
  expect_answer(key(true, kc_shift, true), false, GrabChange::Take, "Shift press");
  expect_answer(key(true, kc_v, true), true, GrabChange::None, "Shift+V steps back");
  expect_answer(key(false, kc_v, true), true, GrabChange::None, "its release");
  expect_answer(key(false, kc_shift, true), false, GrabChange::Take, "Shift release");
  // Letting go of Ctrl chooses and passes; the keyboard is let go once the worker has
  // closed the bubble.
  expect_answer(key(false, kc_ctrl, true), false, GrabChange::Take, "Ctrl release");
  EXPECT_EQ(sink.sent, (std::vector<Kind>{Kind::HoldStarted, Kind::Previous, Kind::ChooseLit}));
  values.set_phase(quick::QuickPhase::Idle);
  EXPECT_EQ(session.on_tick(now), GrabChange::Release);
  EXPECT_FALSE(session.keyboard_grabbed());
}

TEST_F(GrabSessionTest, AnotherKeyClosesTheOpenBubbleAndIsReplayedWithoutAGrab) {
  key(true, kc_ctrl, false);
  key(true, kc_v, true);
  ASSERT_TRUE(values.open_from_holding());
  key(false, kc_v, true);
  key(false, kc_ctrl, true);  // the stays-open style: Ctrl's release changes nothing
  ASSERT_TRUE(session.keyboard_grabbed());
  expect_answer(key(true, kc_b, true), false, GrabChange::None, "B closes and reaches the application");
  key(false, kc_b, false);  // no grab any more: the raw event alone
  EXPECT_EQ(sink.sent.back(), Kind::Cancel);
  EXPECT_FALSE(session.keyboard_grabbed());
  EXPECT_FALSE(values.keys.held('B'));
}

TEST_F(GrabSessionTest, AnotherProgramsSynthesisedCtrlVPassesUntouched) {
  key(true, kc_ctrl, false, xtest);
  expect_answer(key(true, kc_v, true, xtest), false, GrabChange::None, "injected V press");
  for (int i = 0; i < 2; ++i) {
    // Its auto-repeat comes from the master device, which holds the XTEST key down.
    expect_answer(session.on_grabbed(event({true, true, kc_v, master, ++time}), now), false, GrabChange::None,
                  "repeat");
  }
  expect_answer(key(false, kc_v, true, xtest), false, GrabChange::None, "injected V release");
  EXPECT_TRUE(sink.sent.empty());
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen[1].injected);
  EXPECT_FALSE(seen[1].ours);
}

TEST_F(GrabSessionTest, WithQuickPasteOffCtrlVIsReplayed) {
  values.mode.store(quick::mode_off);
  key(true, kc_ctrl, false);
  expect_answer(key(true, kc_v, true), false, GrabChange::None, "V press");
  EXPECT_TRUE(sink.sent.empty());
}

TEST_F(GrabSessionTest, ClosedByAClickTheKeyboardIsLetGoAtTheNextLook) {
  key(true, kc_ctrl, false);
  key(true, kc_v, true);
  ASSERT_TRUE(values.open_from_holding());
  key(false, kc_v, true);
  key(false, kc_ctrl, true);
  EXPECT_EQ(session.on_tick(now), GrabChange::None);  // open, no key down: still grabbed
  values.set_phase(quick::QuickPhase::Idle);          // the mouse procedure closed it
  EXPECT_EQ(session.on_tick(now), GrabChange::Release);
  EXPECT_FALSE(session.keyboard_grabbed());
  EXPECT_EQ(session.on_tick(now), GrabChange::None);
}

TEST_F(GrabSessionTest, ARawVWithoutAGrabbedTwinWaitsAndKeepsTheOrderOfTheKeysBehindIt) {
  // "v" then "b" typed without Ctrl: no grab takes V, so its raw event is all there is.
  key(true, kc_v, false);
  key(true, kc_b, false);
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(session.next_deadline().has_value());
  session.on_tick(*session.next_deadline() - 1);
  EXPECT_TRUE(seen.empty());
  session.on_tick(*session.next_deadline());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].vk, vk::v);
  EXPECT_EQ(seen[1].vk, 'B');
  EXPECT_FALSE(session.next_deadline().has_value());
  // A key that no grab could take goes through at once.
  key(false, kc_b, false);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(GrabSessionTest, AGrabbedEventBeforeItsRawTwinIsSeenOnce) {
  key(true, kc_ctrl, false);
  const std::uint32_t t = ++time;
  expect_answer(session.on_grabbed(event({true, true, kc_v, physical, t}), now), true, GrabChange::Take, "V");
  session.on_raw(event({false, true, kc_v, physical, t}), now);
  session.on_tick(now + lb::GrabSession::twin_wait_ms);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(sink.sent, (std::vector<Kind>{Kind::HoldStarted}));
}

// The program as it runs on X11: the hold is parked on the V press and decided from the
// raw events of the physical keyboard, which keep coming while the master is frozen.
class ParkedHoldTest : public GrabSessionTest {
 protected:
  ParkedHoldTest() {
    values.replays_held.store(true);
    procedures.holding = [this] { return values.current_phase() == quick::QuickPhase::Holding; };
  }
  // Ctrl, then V through the passive grab: the keyboard is left frozen on it.
  void park() {
    key(true, kc_ctrl, false);
    const lb::GrabAnswer answer = key(true, kc_v, true);
    ASSERT_TRUE(answer.park);
    ASSERT_FALSE(session.settle_park().has_value()) << "the hold goes on";
  }
  // A raw event alone, as it comes while the master keyboard is frozen.
  void raw(bool down, unsigned keycode) {
    session.on_raw(event({false, down, keycode, physical, ++time}), now);
  }
};

TEST_F(ParkedHoldTest, EveryEndOfATapReplaysTheOriginalPressAndPressesNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, unsigned>> during;  // raw events while parked
  };
  const Case cases[] = {
      {"V let go", {{false, kc_v}}},
      {"another key before V is let go", {{true, kc_b}}},
      {"Ctrl let go before V", {{false, kc_ctrl}}},
      // A capital letter: Shift before V is let go. The replayed press keeps the state it
      // was typed with (Ctrl alone), so it is never Ctrl+Shift+V.
      {"Shift, then V let go", {{true, kc_shift}, {false, kc_v}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    values.keys.clear();
    values.set_phase(quick::QuickPhase::Idle);
    sink.sent.clear();
    park();
    for (std::size_t i = 0; i < c.during.size(); ++i) {
      raw(c.during[i].first, c.during[i].second);
      const auto answer = session.settle_park();
      if (i + 1 < c.during.size()) {
        EXPECT_FALSE(answer.has_value()) << "a modifier leaves the hold going";
        continue;
      }
      ASSERT_TRUE(answer.has_value());
      EXPECT_FALSE(answer->keep) << "replayed";
      EXPECT_EQ(answer->grab, GrabChange::None);
    }
    EXPECT_EQ(sink.sent, (std::vector<Kind>{Kind::HoldStarted, Kind::Tap}));
    EXPECT_FALSE(values.keys.eating_any()) << "nothing of the V press stays eaten";
    EXPECT_FALSE(session.keyboard_grabbed());
    EXPECT_EQ(values.current_phase(), quick::QuickPhase::Idle);
    // What the server held behind the V press goes to the application; the releases
    // left come without any grab, as raw events alone.
    for (unsigned code : {kc_v, kc_b, kc_shift, kc_ctrl}) raw(false, code);
    session.on_tick(now + lb::GrabSession::twin_wait_ms);
    EXPECT_FALSE(values.keys.held(vk::v));
  }
}

TEST_F(ParkedHoldTest, WhenTheHoldTimeRunsOutTheKeysTypedMeanwhileKeepTheirAnswers) {
  park();
  raw(true, kc_shift);                      // passes: a modifier does not end the hold
  ASSERT_TRUE(values.open_from_holding());  // the worker: the hold time ran out
  const auto answer = session.settle_park();
  ASSERT_TRUE(answer.has_value());
  expect_answer(*answer, true, GrabChange::Take, "the V press is the bubble's");
  const std::size_t decided = seen.size();
  // The waiting Shift press now comes through the grab: answered as decided, once.
  const lb::GrabAnswer shift = session.on_grabbed(event({true, true, kc_shift, physical, time}), now);
  EXPECT_FALSE(shift.keep);
  EXPECT_EQ(seen.size(), decided) << "not decided a second time";
  EXPECT_EQ(sink.sent, (std::vector<Kind>{Kind::HoldStarted}));
}

TEST_F(ParkedHoldTest, AVReleaseAfterTheBubbleOpenedIsTheBubblesNotATap) {
  park();
  ASSERT_TRUE(values.open_from_holding());
  raw(false, kc_v);
  EXPECT_EQ(sink.sent, (std::vector<Kind>{Kind::HoldStarted})) << "no tap: exactly one of bubble and paste";
  const auto answer = session.settle_park();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->keep);
}

TEST(OwnKeyStrokes, ClaimsInOrderAndForgetsStrokesNeverSeen) {
  lb::OwnKeyStrokes own;
  own.note(kc_ctrl, true, 0);
  own.note(kc_v, true, 0);
  own.note(kc_v, false, 0);
  // The Ctrl press was dropped by the server: the V press is still the program's own,
  // and the Ctrl press is passed over for good.
  EXPECT_TRUE(own.claim(kc_v, true, 10));
  EXPECT_FALSE(own.claim(kc_ctrl, true, 10));
  EXPECT_TRUE(own.claim(kc_v, false, 10));
  EXPECT_FALSE(own.claim(kc_v, false, 10));
  // A stroke not seen within the claim window is not the program's any more: a later
  // XTest key of another program is not taken for it.
  own.note(kc_b, true, 100);
  EXPECT_FALSE(own.claim(kc_b, true, 100 + lb::OwnKeyStrokes::claim_window_ms + 1));
}

}  // namespace
