// Quick paste on the simulated platform, driven through the simulator's own requests as
// a script would: the hooks see keys and mouse actions, the worker times the hold, opens
// the bubble at the text cursor, steers it and pastes the choice into the window that
// was in front.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "program_fixture.h"

namespace larkspan::testing {
namespace {

using nlohmann::json;

// Windows virtual-key codes, named in capitals as the keys are labelled so that the rows
// of key events read like the keys pressed.
constexpr int V = 0x56, LCTRL = 0xA2, RCTRL = 0xA3, LSHIFT = 0xA0;  // NOLINT(readability-identifier-naming)

using sim::testing::Reply;

json stroke(int vk, bool up) { return {{"vk", vk}, {"up", up}}; }
const json v_alone = json::array({stroke(V, false), stroke(V, true)});
const json ctrl_v = json::array({stroke(0x11, false), stroke(V, false), stroke(V, true), stroke(0x11, true)});

class QuickPaste : public sim::testing::SimProgram {
 protected:
  // A fresh data folder with this settings.json, and the program started on it; a test
  // may start several in turn.
  void start(json settings = json::object(), const std::function<void(sim::SimPlatform&)>& prepare = {}) {
    program_.reset();
    folder_ = std::make_unique<DataFolder>();
    settings_file(std::move(settings));
    SimProgram::start(prepare);
  }

  Reply key(int vk, bool down) {
    Reply r = send({{"key", {{"vk", vk}, {"down", down}}}});
    EXPECT_TRUE(r.answer.contains("ok")) << r.answer.dump();
    return r;
  }
  bool swallowed(const Reply& r) { return r.answer.at("ok").at("swallowed").get<bool>(); }
  Reply pick_cmd(const std::string& name, json args = json::object()) {
    return send({{"cmd", name}, {"args", args}, {"from", "pick"}});
  }
  json injected() { return ok({{"injected", true}}); }
  json bubble() { return ok({{"window", "pick"}}); }
  // Items "one" (oldest) … `n` newest.
  void capture_items(int n) {
    for (int i = 1; i <= n; ++i) capture("item " + std::to_string(i));
  }
  // Holds Ctrl+V past the hold time; the answer of the wait.
  Reply hold_open() {
    key(LCTRL, true);
    EXPECT_TRUE(swallowed(key(V, true)));
    return send({{"wait", 400}});
  }
  // Two items and two application windows, the first in front; the bubble opened over
  // it by a hold, and the keys let go.
  void open_over_the_first_of_two_windows() {
    capture_items(2);
    ok({{"app_window", {{"id", 1}, {"rect", {0, 0, 800, 600}}}}});
    ok({{"app_window", {{"id", 2}, {"rect", {900, 0, 1700, 600}}}}});
    ok({{"foreground", 1}});
    hold_open();
    key(V, false);
    key(LCTRL, false);
  }
  Reply chord_open() {
    key(LCTRL, true);
    key(LSHIFT, true);
    return key(V, true);
  }
};

TEST_F(QuickPaste, ATapFasterThanTheHoldTimePastesOnceAsUsual) {
  start();
  capture_items(2);
  key(LCTRL, true);
  EXPECT_TRUE(swallowed(key(V, true))) << "held back";
  ok({{"wait", 399}});
  Reply up = key(V, false);
  EXPECT_TRUE(swallowed(up));
  EXPECT_TRUE(up.events.empty());
  EXPECT_EQ(injected(), json::array({v_alone})) << "the user's own Ctrl completes it";
  key(LCTRL, false);
  ok({{"wait", 1000}});
  EXPECT_FALSE(bubble()["visible"]);
  EXPECT_EQ(injected().size(), 1u);
}

TEST_F(QuickPaste, HoldingOpensTheBubbleWithTheNewestItemsAndPastesNothing) {
  start({{"quick_count", 3}});
  capture_items(5);
  ok({{"cmd", "clip_pin"}, {"args", {{"id", 4}}}});
  Reply opened = hold_open();
  ASSERT_EQ(opened.event_names(), std::vector<std::string>{"pick:show"});
  const json& show = *opened.event("pick:show");
  EXPECT_EQ(show["to"], "pick");
  const json& payload = show["payload"];
  // The members in the order the page is promised (as emitted, before any reordering).
  std::vector<std::string> members;
  for (const auto& e : program_->events()) {
    if (e.name != "pick:show") continue;
    for (const auto& [k, v] : e.payload.items()) members.push_back(k);
  }
  EXPECT_EQ(members, (std::vector<std::string>{"items", "sel", "pick", "trigger"}));
  ASSERT_EQ(payload["items"].size(), 3u);
  EXPECT_EQ(payload["items"][0]["preview"], "item 5");
  EXPECT_EQ(payload["items"][1]["preview"], "item 4");
  EXPECT_EQ(payload["items"][1]["pinned"], true) << "a pinned item stands in its place";
  EXPECT_EQ(payload["sel"], 0);
  EXPECT_EQ(payload["pick"], "click");
  EXPECT_EQ(payload["trigger"], "hold");

  EXPECT_TRUE(swallowed(key(V, true))) << "auto-repeat";
  EXPECT_TRUE(swallowed(key(V, false)));
  EXPECT_FALSE(bubble()["visible"]) << "shown only once the page has measured itself";
  EXPECT_EQ(injected(), json::array());
}

TEST_F(QuickPaste, HoldingWithAnEmptyHistoryPastesOnceAndShowsNothing) {
  start();
  Reply r = hold_open();
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(injected(), json::array({v_alone}));
  // The rest of that press (auto-repeat, release) neither starts another hold nor pastes
  // again.
  EXPECT_TRUE(swallowed(key(V, true)));
  ok({{"wait", 1000}});
  EXPECT_TRUE(swallowed(key(V, false)));
  EXPECT_EQ(injected().size(), 1u);
  EXPECT_TRUE(swallowed(key(V, true))) << "a new press holds again";
}

TEST_F(QuickPaste, CtrlLetGoEarlyInjectsTheWholeSequenceAndEatsTheLateVRelease) {
  start();
  capture_items(1);
  key(LCTRL, true);
  key(V, true);
  EXPECT_FALSE(swallowed(key(LCTRL, false)));
  EXPECT_EQ(injected(), json::array({ctrl_v}));
  EXPECT_TRUE(swallowed(key(V, false)));
  ok({{"wait", 1000}});
  EXPECT_EQ(injected().size(), 1u) << "no bubble, no second paste";
}

// Fast typing keeps its order: the key pressed during the hold is held back too and
// pressed after the paste (Ctrl+V then Ctrl+Enter must paste before it sends).
TEST_F(QuickPaste, AnotherKeyDuringTheHoldIsPressedAfterThePaste) {
  start();
  capture_items(1);
  key(LCTRL, true);
  key(V, true);
  EXPECT_TRUE(swallowed(key(0x42, true))) << "held back until the paste is in";
  EXPECT_EQ(injected(), json::array({json::array({stroke(V, false), stroke(V, true), stroke(0x42, false)})}));
  EXPECT_FALSE(swallowed(key(0x42, false))) << "its release follows the injected press";
  EXPECT_TRUE(swallowed(key(V, true))) << "nor does V's auto-repeat start another hold";
  EXPECT_TRUE(send({{"wait", 1000}}).events.empty());
  EXPECT_TRUE(swallowed(key(V, false)));
  EXPECT_EQ(injected().size(), 1u);
}

TEST_F(QuickPaste, AKeyLetGoBeforeThePasteIsInIsPressedAndReleasedAfterIt) {
  start();
  capture_items(1);
  sim::SimPlatform& platform = program_->platform();
  key(LCTRL, true);
  key(V, true);
  // The hook saw the press and the release of B before the worker could press the paste.
  const auto& hook = platform.hooks.procedures().keyboard;
  EXPECT_TRUE(hook({.vk = 0x42, .down = true}));
  EXPECT_FALSE(hook({.vk = 0x42, .down = false}));
  ok({{"wait", 0}});
  EXPECT_EQ(injected(), json::array({json::array(
                            {stroke(V, false), stroke(V, true), stroke(0x42, false), stroke(0x42, true)})}));
}

// A modifier pressed after V, before the tap ends (a capital letter typed right after
// Ctrl+V): the paste the program presses has the V's own modifiers, Ctrl alone, never
// Ctrl+Shift+V (the window shortcut) or Ctrl+Alt+V; the modifier is down again after it.
TEST_F(QuickPaste, AModifierPressedDuringATapIsNotOnThePastedV) {
  start();
  capture_items(1);
  struct Case {
    const char* what;
    int modifier;
    int ends_with;  // V's release, or the key that ends the tap
    json strokes;
  };
  const int A = 0x41;  // NOLINT(readability-identifier-naming)
  const Case cases[] = {
      {"Shift, then V let go", LSHIFT, V,
       json::array({stroke(LSHIFT, true), stroke(V, false), stroke(V, true), stroke(LSHIFT, false)})},
      {"right Shift, then V let go", 0xA1, V,
       json::array({stroke(0xA1, true), stroke(V, false), stroke(V, true), stroke(0xA1, false)})},
      {"Alt, then V let go", 0xA4, V,
       json::array({stroke(0xA4, true), stroke(V, false), stroke(V, true), stroke(0xA4, false)})},
      {"Windows key, then V let go", 0x5B, V,
       json::array({stroke(0x5B, true), stroke(V, false), stroke(V, true), stroke(0x5B, false)})},
      {"Shift, then A before V is let go", LSHIFT, A,
       json::array({stroke(LSHIFT, true), stroke(V, false), stroke(V, true), stroke(LSHIFT, false),
                    stroke(A, false)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = injected().size();
    key(LCTRL, true);
    EXPECT_TRUE(swallowed(key(V, true)));
    EXPECT_FALSE(swallowed(key(c.modifier, true))) << "a modifier leaves the hold going";
    key(c.ends_with, c.ends_with != V);  // V's release, or the other key's press
    const json all = injected();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), c.strokes);
    if (c.ends_with != V) {
      key(c.ends_with, false);
      key(V, false);
    }
    key(c.modifier, false);
    key(LCTRL, false);
    ok({{"wait", 1000}});
  }
}

TEST_F(QuickPaste, ChordModeOpensAtOnceAndLeavesPlainCtrlVAlone) {
  start({{"quick", "chord"}});
  capture_items(2);
  key(LCTRL, true);
  EXPECT_FALSE(swallowed(key(V, true)));
  key(V, false);
  key(LSHIFT, true);
  Reply opened = key(V, true);
  EXPECT_TRUE(swallowed(opened));
  ASSERT_EQ(opened.event_names(), std::vector<std::string>{"pick:show"});
  EXPECT_EQ(opened.event("pick:show")->at("payload")["trigger"], "chord");
  EXPECT_EQ(injected(), json::array());
}

TEST_F(QuickPaste, ChordModeWithAnEmptyHistoryDoesNothing) {
  start({{"quick", "chord"}});
  Reply r = chord_open();
  EXPECT_TRUE(swallowed(r));
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(injected(), json::array());
  EXPECT_FALSE(swallowed(key(0x1B, true))) << "closed again: Esc is the application's";
}

TEST_F(QuickPaste, LetGoStyleStepsWithVAndChoosesWhenCtrlIsReleased) {
  start({{"quick", "chord"}, {"quick_pick", "release"}});
  capture_items(3);
  Reply opened = chord_open();
  EXPECT_EQ(opened.event("pick:show")->at("payload")["pick"], "release");
  key(V, false);
  Reply back = key(V, true);  // Shift still held: back, wrapping to the last
  ASSERT_EQ(back.event_names(), std::vector<std::string>{"pick:sel"});
  EXPECT_EQ(back.events[0]["payload"], 2);
  key(V, false);
  key(LSHIFT, false);
  EXPECT_EQ(key(V, true).events.at(0)["payload"], 0) << "forward, wrapping to the first";
  key(V, false);
  EXPECT_EQ(key(V, true).events.at(0)["payload"], 1);
  key(V, false);

  Reply chosen = key(LCTRL, false);
  EXPECT_FALSE(swallowed(chosen));
  EXPECT_EQ(chosen.event_names(), std::vector<std::string>{"pick:hide"});
  EXPECT_EQ(injected(), json::array()) << "not before the clipboard was written";
  ok({{"tick", 0}});
  EXPECT_EQ(ok({{"clipboard", true}})["text"], "item 2");
  EXPECT_EQ(injected(), json::array({ctrl_v})) << "Ctrl is up: the whole sequence";
  // Pasting an older item neither moves nor copies it.
  EXPECT_EQ(program_->ok("clip_list", R"({"query":""})").at(1).at("preview"), "item 2");
}

// The system's key state never sees a key the hook swallowed: every "V still held" guard
// asks the hook's own record. Ctrl let go while V is still held chooses, and V's
// auto-repeat and release after it reach the application neither as "vvv" nor as a
// new hold.
TEST_F(QuickPaste, LetGoStyleCtrlReleasedWhileVIsHeldLeavesNoStrayV) {
  start({{"quick_pick", "release"}});
  capture_items(2);
  hold_open();
  EXPECT_FALSE(program_->platform().keyboard.is_down(V)) << "as on the system: V was swallowed";
  Reply chosen = key(LCTRL, false);
  EXPECT_EQ(chosen.event_names(), std::vector<std::string>{"pick:hide"});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(swallowed(key(V, true))) << "auto-repeat " << i;
  EXPECT_TRUE(swallowed(key(V, false)));
  ok({{"tick", 0}});
  EXPECT_EQ(injected(), json::array({ctrl_v})) << "one paste, no stray V";
  EXPECT_FALSE(swallowed(key(V, true))) << "a new V without Ctrl is the application's";
}

TEST_F(QuickPaste, AClickThatClosesWhileCtrlVIsHeldDoesNotReopenOnAutoRepeat) {
  start();
  capture_items(2);
  hold_open();
  Reply click = send({{"mouse", {{"action", "left_down"}, {"x", 5}, {"y", 5}}}});
  EXPECT_EQ(click.event_names(), std::vector<std::string>{"pick:hide"});
  Reply repeat = key(V, true);
  EXPECT_TRUE(swallowed(repeat));
  EXPECT_TRUE(send({{"wait", 1000}}).events.empty()) << "no new hold, no bubble";
  EXPECT_TRUE(swallowed(key(V, false)));
  EXPECT_EQ(injected(), json::array());
  EXPECT_TRUE(swallowed(key(V, true))) << "a fresh press with Ctrl still down holds again";
}

// Keys typed with Alt or a Windows key down are the system's shortcuts: the bubble
// closes and they pass untouched.
TEST_F(QuickPaste, SystemShortcutsCloseTheBubbleAndPassThrough) {
  constexpr int LALT = 0xA4, LWIN = 0x5B;  // NOLINT(readability-identifier-naming): keys, named as V above
  struct Case {
    std::string name;
    int modifier;
    int vk;
  };
  const Case cases[] = {
      {"Alt+Tab", LALT, 0x09}, {"Alt+Enter", LALT, 0x0D}, {"Win+Left", LWIN, 0x25},
      {"Alt+2", LALT, 0x32},   {"Alt+V", LALT, V},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    capture_items(3);
    hold_open();
    key(V, false);
    EXPECT_FALSE(swallowed(key(c.modifier, true)));
    Reply r = key(c.vk, true);
    EXPECT_FALSE(swallowed(r));
    EXPECT_EQ(r.event_names(), std::vector<std::string>{"pick:hide"});
    EXPECT_FALSE(swallowed(key(c.vk, false)));
    ok({{"tick", 0}});
    EXPECT_EQ(injected(), json::array()) << "nothing chosen";
  }
}

// A key remapper's Ctrl is injected: it counts as Ctrl like the user's own, while the
// program's own injections are not looked at.
TEST_F(QuickPaste, AnotherProgramsInjectedCtrlCountsAsCtrl) {
  auto remapped_ctrl = [this](bool down) {
    return send({{"key", {{"vk", LCTRL}, {"down", down}, {"injected", true}}}});
  };
  {
    SCOPED_TRACE("let go before V: the whole sequence, V's release eaten");
    start();
    capture_items(1);
    remapped_ctrl(true);
    EXPECT_TRUE(swallowed(key(V, true)));
    EXPECT_FALSE(swallowed(remapped_ctrl(false)));
    EXPECT_EQ(injected(), json::array({ctrl_v}));
    EXPECT_TRUE(swallowed(key(V, false))) << "no plain v typed";
  }
  {
    SCOPED_TRACE("let-go style: letting go of the injected Ctrl chooses");
    start({{"quick_pick", "release"}});
    capture_items(2);
    remapped_ctrl(true);
    key(V, true);
    ok({{"wait", 400}});
    key(V, false);
    EXPECT_EQ(remapped_ctrl(false).event_names(), std::vector<std::string>{"pick:hide"});
    ok({{"tick", 0}});
    EXPECT_EQ(injected(), json::array({ctrl_v}));
  }
  {
    SCOPED_TRACE("the program's own injected Ctrl is not the user's");
    start();
    capture_items(1);
    ok({{"key", {{"vk", 0x11}, {"down", true}, {"ours", true}}}});
    EXPECT_FALSE(swallowed(key(V, true))) << "no Ctrl as far as the hook knows";
  }
  {
    SCOPED_TRACE("another program's synthetic Ctrl+V is never intercepted");
    start();
    capture_items(1);
    remapped_ctrl(true);
    EXPECT_FALSE(swallowed(send({{"key", {{"vk", V}, {"down", true}, {"injected", true}}}})));
  }
}

TEST_F(QuickPaste, OtherProgramsInjectedMouseEventsNeitherSteerNorClose) {
  start();
  capture_items(3);
  hold_open();
  for (const char* action : {"left_down", "right_down", "middle_down", "wheel"}) {
    SCOPED_TRACE(action);
    Reply r =
        send({{"mouse", {{"action", action}, {"x", 5}, {"y", 5}, {"wheel", -120}, {"injected", true}}}});
    EXPECT_FALSE(r.answer["ok"]["swallowed"]);
    EXPECT_TRUE(r.events.empty());
  }
  EXPECT_EQ(send({{"mouse", {{"action", "left_down"}, {"x", 5}, {"y", 5}}}}).event_names(),
            std::vector<std::string>{"pick:hide"})
      << "the user's own click still closes";
}

// A page that never answers (its engine gone, the page hung) must not leave a bubble
// nobody sees holding keys back: within a second it is cancelled and the held-back
// Ctrl+V pasted the ordinary way.
TEST_F(QuickPaste, ABubbleItsPageNeverShowsIsCancelledAndPastesTheOrdinaryWay) {
  start();
  capture_items(2);
  hold_open();
  EXPECT_TRUE(send({{"wait", 999}}).events.empty());
  Reply late = send({{"wait", 1}});
  EXPECT_EQ(late.event_names(), std::vector<std::string>{"pick:hide"});
  EXPECT_EQ(injected(), json::array({v_alone})) << "Ctrl is still held: V completes it";
  ASSERT_EQ(program_->log().size(), 1u);
  EXPECT_EQ(program_->log()[0].rfind("clip: quick paste: the bubble was not shown", 0), 0u)
      << program_->log()[0];
  EXPECT_FALSE(swallowed(key(0x0D, true))) << "Enter is the application's again";
  EXPECT_TRUE(swallowed(key(V, false))) << "the rest of the held-back press stays eaten";
  EXPECT_EQ(pick_cmd("pick_fit", {{"w", 300}, {"h", 42}}).answer, json({{"ok", nullptr}}));
  EXPECT_FALSE(bubble()["visible"]) << "a late answer shows nothing";

  SCOPED_TRACE("a bubble shown in time stays open");
  key(V, true);
  send({{"wait", 400}});
  pick_cmd("pick_fit", {{"w", 300}, {"h", 42}});
  EXPECT_TRUE(send({{"wait", 5000}}).events.empty());
  EXPECT_TRUE(bubble()["visible"]);
  EXPECT_EQ(injected().size(), 1u);
}

// Hooks the system removed and the backend put back: whatever was held or open is
// cancelled, not left open with nothing to steer it.
TEST_F(QuickPaste, HooksPutBackCancelAHoldOrAnOpenBubble) {
  start();
  capture_items(2);
  hold_open();
  Reply back = send({{"hooks_reinstalled", true}});
  EXPECT_EQ(back.event_names(), std::vector<std::string>{"pick:hide"});
  EXPECT_EQ(
      program_->log(),
      std::vector<std::string>{"clip: quick paste: the system had removed the input hooks; they are back\n"});
  EXPECT_FALSE(swallowed(key(0x0D, true))) << "Enter is the application's";

  key(LCTRL, true);
  EXPECT_TRUE(swallowed(key(V, true))) << "the hooks work again";
  EXPECT_TRUE(send({{"hooks_reinstalled", true}}).events.empty());
  EXPECT_TRUE(send({{"wait", 1000}}).events.empty()) << "the hold was cancelled: no bubble";
  EXPECT_EQ(injected(), json::array());
}

// The web engine's process ended: until the bubble's page is back, quick paste holds no
// key back; a bubble open at that moment is cancelled, a hold pastes the ordinary way.
TEST_F(QuickPaste, WhileTheBubblesPageIsGoneNoKeyIsHeldBack) {
  start();
  capture_items(2);
  hold_open();
  auto page = [this](const char* kind) { return send({{"event", {{"window", "pick"}, {"kind", kind}}}}); };
  EXPECT_EQ(page("page_lost").event_names(), std::vector<std::string>{"pick:hide"});
  key(V, false);
  EXPECT_FALSE(swallowed(key(V, true))) << "an ordinary Ctrl+V";
  key(V, false);
  EXPECT_TRUE(send({{"wait", 1000}}).events.empty());

  page("page_back");
  EXPECT_TRUE(swallowed(key(V, true))) << "held back again";
  page("page_lost");
  EXPECT_EQ(send({{"wait", 400}}).events.size(), 0u) << "the hold ends without a bubble";
  EXPECT_EQ(injected(), json::array({v_alone}));
}

TEST_F(QuickPaste, LetGoStyleWithBothCtrlKeysChoosesOnTheSecondRelease) {
  start({{"quick", "chord"}, {"quick_pick", "release"}});
  capture_items(2);
  key(RCTRL, true);
  chord_open();
  key(V, false);
  key(LSHIFT, false);
  EXPECT_TRUE(key(LCTRL, false).events.empty());
  EXPECT_EQ(key(RCTRL, false).event_names(), std::vector<std::string>{"pick:hide"});
}

TEST_F(QuickPaste, LetGoStyleQuickChordChoosesTheNewestAtOnce) {
  start({{"quick", "chord"}, {"quick_pick", "release"}});
  capture_items(2);
  chord_open();
  key(V, false);
  key(LSHIFT, false);
  key(LCTRL, false);
  ok({{"tick", 0}});
  EXPECT_EQ(ok({{"clipboard", true}})["text"], "item 2");
}

TEST_F(QuickPaste, LetGoStyleSpaceClosesAndReachesTheApplication) {
  start({{"quick_pick", "release"}});
  capture_items(2);
  hold_open();
  Reply space = key(0x20, true);
  EXPECT_FALSE(swallowed(space));
  EXPECT_EQ(space.event_names(), std::vector<std::string>{"pick:hide"});
  EXPECT_TRUE(key(LCTRL, false).events.empty()) << "closed: letting go chooses nothing";
  EXPECT_EQ(injected(), json::array());
}

TEST_F(QuickPaste, StaysOpenStyleChoosesWithEnterSpaceOrVAndCtrlReleaseDoesNothing) {
  struct Case {
    std::string name;
    int vk;
    bool ctrl_held;
    json expected;
  };
  const Case cases[] = {
      {"Enter after letting go", 0x0D, false, ctrl_v},
      {"Space after letting go", 0x20, false, ctrl_v},
      {"V alone", V, false, ctrl_v},
      {"Ctrl+V again: the user's Ctrl completes the paste", V, true, v_alone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    capture_items(2);
    hold_open();
    key(V, false);
    EXPECT_TRUE(key(LCTRL, false).events.empty());
    EXPECT_FALSE(bubble()["visible"]);
    if (c.ctrl_held) key(LCTRL, true);
    ok({{"key", {{"vk", 0x28}, {"down", true}}}});  // Down: the second item
    Reply chosen = key(c.vk, true);
    EXPECT_TRUE(swallowed(chosen));
    EXPECT_EQ(chosen.event_names(), std::vector<std::string>{"pick:hide"});
    ok({{"tick", 0}});
    EXPECT_EQ(ok({{"clipboard", true}})["text"], "item 1");
    EXPECT_EQ(injected(), json::array({c.expected}));
  }
}

TEST_F(QuickPaste, DigitsChooseByPositionAndBeyondTheItemsDoNothing) {
  start();
  capture_items(5);
  hold_open();
  key(V, false);
  key(LCTRL, false);
  Reply eight = key(0x38, true);
  EXPECT_TRUE(swallowed(eight));
  EXPECT_TRUE(eight.events.empty()) << "the bubble stays open, the lit item unchanged";
  Reply pad = key(0x68, true);  // the pad's 8
  EXPECT_TRUE(swallowed(pad));
  EXPECT_TRUE(pad.events.empty());
  EXPECT_EQ(key(0x33, true).event_names(), std::vector<std::string>{"pick:hide"});
  ok({{"tick", 0}});
  EXPECT_EQ(ok({{"clipboard", true}})["text"], "item 3");
}

TEST_F(QuickPaste, OtherKeysCloseTheBubbleAndReachTheApplication) {
  start();
  capture_items(2);
  hold_open();
  Reply letter = key(0x41, true);
  EXPECT_FALSE(swallowed(letter));
  EXPECT_EQ(letter.event_names(), std::vector<std::string>{"pick:hide"});
  Reply v_up = key(V, false);
  EXPECT_TRUE(swallowed(v_up)) << "V was still down when the bubble closed";
  EXPECT_FALSE(swallowed(key(V, false))) << "only once";
}

TEST_F(QuickPaste, TheWheelAnywhereMovesTheLitItemAndScrollsNothing) {
  start();
  capture_items(3);
  hold_open();
  Reply towards = send({{"mouse", {{"action", "wheel"}, {"x", 5}, {"y", 5}, {"wheel", -120}}}});
  EXPECT_TRUE(towards.answer["ok"]["swallowed"]);
  EXPECT_EQ(towards.event("pick:sel")->at("payload"), 1);
  Reply away = send({{"mouse", {{"action", "wheel"}, {"x", 5}, {"y", 5}, {"wheel", 120}}}});
  EXPECT_EQ(away.event("pick:sel")->at("payload"), 0);
  EXPECT_EQ(send({{"mouse", {{"action", "wheel"}, {"wheel", 120}}}}).event("pick:sel")->at("payload"), 2);
}

TEST_F(QuickPaste, PickFitPlacesTheBubbleAboveTheCaretWithoutActivatingIt) {
  start();
  capture_items(2);
  ok({{"app_window", {{"id", 7}, {"rect", {100, 100, 900, 700}}, {"caret", {400, 300, 402, 317}}}}});
  ok({{"foreground", 7}});
  hold_open();
  EXPECT_EQ(pick_cmd("pick_fit", {{"w", 300}, {"h", 42}}).answer, json({{"ok", nullptr}}));
  json b = bubble();
  EXPECT_TRUE(b["visible"]);
  EXPECT_FALSE(b["focused"]);
  EXPECT_TRUE(b["no_activate"]);
  EXPECT_TRUE(b["top"]);
  EXPECT_EQ((std::vector<int>{b["x"], b["y"], b["w"], b["h"]}), (std::vector<int>{250, 250, 300, 42}));
  // The mouse hook now knows the bubble: a press inside is the page's.
  EXPECT_EQ(send({{"mouse", {{"action", "left_down"}, {"x", 260}, {"y", 260}}}}).events.size(), 0u);
  EXPECT_EQ(send({{"mouse", {{"action", "left_down"}, {"x", 250}, {"y", 292}}}}).event_names(),
            std::vector<std::string>{"pick:hide"})
      << "just below is outside";
  EXPECT_FALSE(bubble()["visible"]);
}

TEST_F(QuickPaste, PickFitOnAHighResolutionMonitorScalesTheSizeAndTheMargin) {
  start();
  capture_items(1);
  ok({{"monitors", json::array({{{"x", 0}, {"y", 0}, {"w", 1920}, {"h", 1040}},
                                {{"x", 1920}, {"y", 0}, {"w", 2880}, {"h", 1560}, {"scale", 1.5}}})}});
  ok({{"app_window", {{"id", 1}, {"rect", {1920, 0, 4800, 1560}}, {"caret", {3000, 500, 3001, 520}}}}});
  ok({{"foreground", 1}});
  hold_open();
  pick_cmd("pick_fit", {{"w", 300}, {"h", 42}});
  json b = bubble();
  EXPECT_EQ((std::vector<int>{b["x"], b["y"], b["w"], b["h"]}), (std::vector<int>{2775, 425, 450, 63}));
}

TEST_F(QuickPaste, AChoicePastesIntoTheWindowThatWasInFront) {
  start();
  open_over_the_first_of_two_windows();
  ok({{"foreground", 2}});  // something else came to the front meanwhile
  key(0x0D, true);
  ok({{"tick", 0}});
  EXPECT_EQ(ok({{"foreground", true}}), 1) << "the keyboard is given back";
  EXPECT_EQ(injected(), json::array()) << "the window settles first";
  ok({{"wait", 39}});
  EXPECT_EQ(injected(), json::array());
  ok({{"wait", 1}});
  EXPECT_EQ(injected(), json::array({ctrl_v}));
}

TEST_F(QuickPaste, WithTheTargetGoneThePasteGoesToTheWindowInFront) {
  start();
  open_over_the_first_of_two_windows();
  ok({{"app_window", {{"id", 1}, {"gone", true}}}});
  ok({{"foreground", 2}});
  key(0x0D, true);
  ok({{"tick", 0}});
  ok({{"wait", 40}});
  EXPECT_EQ(ok({{"foreground", true}}), 2);
  EXPECT_EQ(injected(), json::array({ctrl_v}));
}

TEST_F(QuickPaste, WithoutTheWatchersAnswerThePasteFollowsAfterHalfASecond) {
  start();
  capture_items(2);
  hold_open();
  key(V, false);
  key(LCTRL, false);
  key(0x0D, true);
  ok({{"wait", 499}});
  EXPECT_EQ(injected(), json::array());
  ok({{"wait", 1}});
  EXPECT_EQ(injected(), json::array({ctrl_v}));
}

TEST_F(QuickPaste, ChoosingAnItemRemovedMeanwhileClosesAndPastesNothing) {
  start();
  capture_items(2);
  hold_open();
  key(V, false);
  key(LCTRL, false);
  ok({{"cmd", "clip_remove"}, {"args", {{"id", 2}}}});
  EXPECT_EQ(key(0x0D, true).event_names(), std::vector<std::string>{"pick:hide"});
  ok({{"tick", 0}});
  ok({{"wait", 1000}});
  EXPECT_EQ(injected(), json::array());
  EXPECT_EQ(ok({{"clipboard", true}})["text"], "item 2") << "the clipboard is as it was";
}

TEST_F(QuickPaste, EscWhileThePageIsMeasuringKeepsTheWindowHidden) {
  start();
  capture_items(2);
  hold_open();
  EXPECT_EQ(key(0x1B, true).event_names(), std::vector<std::string>{"pick:hide"});
  pick_cmd("pick_fit", {{"w", 300}, {"h", 42}});
  EXPECT_FALSE(bubble()["visible"]);
}

TEST_F(QuickPaste, PickCommands) {
  start();
  capture_items(3);
  hold_open();
  EXPECT_EQ(pick_cmd("pick_step", {{"d", 0}}).event("pick:sel")->at("payload"), 1) << "0 counts as forward";
  EXPECT_EQ(pick_cmd("pick_step", {{"d", -1}}).event("pick:sel")->at("payload"), 0);
  EXPECT_TRUE(pick_cmd("pick_hover", {{"i", 0}}).events.empty()) << "already lit";
  EXPECT_TRUE(pick_cmd("pick_hover", {{"i", 3}}).events.empty()) << "beyond the items";
  EXPECT_EQ(pick_cmd("pick_hover", {{"i", 2}}).event("pick:sel")->at("payload"), 2);
  EXPECT_TRUE(pick_cmd("pick_choose", {{"i", 9}}).events.empty());
  EXPECT_TRUE(pick_cmd("pick_choose", {{"i", -1}}).answer.contains("err"));
  EXPECT_EQ(pick_cmd("pick_choose", {{"i", 0}}).event_names(), std::vector<std::string>{"pick:hide"});
  ok({{"tick", 0}});
  EXPECT_EQ(ok({{"clipboard", true}})["text"], "item 3");
}

TEST_F(QuickPaste, PickCancelAndTheWindowsCloseRequestClose) {
  start();
  capture_items(1);
  hold_open();
  EXPECT_EQ(pick_cmd("pick_cancel").event_names(), std::vector<std::string>{"pick:hide"});
  EXPECT_TRUE(swallowed(key(V, false))) << "the rest of the press closed with the bubble";
  key(LCTRL, false);
  EXPECT_EQ(hold_open().event_names(), std::vector<std::string>{"pick:show"});
  EXPECT_EQ(send({{"event", {{"window", "pick"}, {"kind", "close"}}}}).event_names(),
            std::vector<std::string>{"pick:hide"});
  EXPECT_FALSE(bubble()["visible"]);
}

TEST_F(QuickPaste, PickAllClosesTheBubbleAndOpensTheMainWindow) {
  start();
  capture_items(1);
  hold_open();
  pick_cmd("pick_fit", {{"w", 300}, {"h", 42}});
  Reply all = pick_cmd("pick_all");
  EXPECT_EQ(all.event_names(), std::vector<std::string>{"pick:hide"});
  EXPECT_FALSE(bubble()["visible"]);
  EXPECT_TRUE(ok({{"window", "clip"}})["visible"]);
}

TEST_F(QuickPaste, CloseStyleDoubleWantsTwoNearbyPressesWithinTheDoubleClickTime) {
  start({{"quick_close", "double"}});
  capture_items(1);
  ok({{"double_click_ms", 300}});
  hold_open();
  auto press = [&](int x, std::uint32_t time) {
    return send({{"mouse", {{"action", "left_down"}, {"x", x}, {"y", 900}, {"time", time}}}});
  };
  EXPECT_TRUE(press(10, 4294967200u).events.empty()) << "one click leaves it open";
  EXPECT_TRUE(press(16, 4294967210u).events.empty()) << "six pixels apart";
  EXPECT_EQ(press(20, 200).event_names(), std::vector<std::string>{"pick:hide"}) << "across the stamp's wrap";
}

TEST_F(QuickPaste, CloseStyleRightSwallowsARightClickOnTheBubble) {
  start({{"quick_close", "right"}});
  capture_items(1);
  hold_open();
  pick_cmd("pick_fit", {{"w", 300}, {"h", 42}});
  json b = bubble();
  const int x = b["x"].get<int>() + 5, y = b["y"].get<int>() + 5;
  EXPECT_TRUE(send({{"mouse", {{"action", "left_down"}, {"x", 0}, {"y", 0}}}}).events.empty());
  Reply right = send({{"mouse", {{"action", "right_down"}, {"x", x}, {"y", y}}}});
  EXPECT_TRUE(right.answer["ok"]["swallowed"]);
  EXPECT_EQ(right.event_names(), std::vector<std::string>{"pick:hide"});
  EXPECT_TRUE(send({{"mouse", {{"action", "right_up"}, {"x", x}, {"y", y}}}}).answer["ok"]["swallowed"]);
}

TEST_F(QuickPaste, TheCaretFoundByAccessibilityIsRememberedForTheSameWindow) {
  start();
  capture_items(1);
  ok({{"app_window", {{"id", 3}, {"rect", {0, 0, 1000, 800}}, {"acc_caret", {500, 400, 1, 20}}}}});
  ok({{"foreground", 3}});
  auto open_and_fit = [&] {
    hold_open();
    pick_cmd("pick_fit", {{"w", 300}, {"h", 42}});
    json b = bubble();
    key(0x1B, true);
    key(V, false);
    key(LCTRL, false);
    return std::vector<int>{b["x"], b["y"]};
  };
  EXPECT_EQ(open_and_fit(), (std::vector<int>{350, 350}));
  ok({{"app_window", {{"id", 3}, {"rect", {0, 0, 1000, 800}}}}});
  EXPECT_EQ(open_and_fit(), (std::vector<int>{350, 350})) << "remembered";
}

TEST_F(QuickPaste, SettingsChangesReachTheHooks) {
  start();
  EXPECT_EQ(program_->ok("settings_get")["quickAvailable"], true);
  capture_items(1);
  ok({{"cmd", "settings_set"}, {"args", {{"patch", {{"quick", "off"}}}}}});
  key(LCTRL, true);
  EXPECT_FALSE(swallowed(key(V, true)));
  key(V, false);
  ok({{"cmd", "settings_set"}, {"args", {{"patch", {{"quick", "hold"}, {"quick_hold_ms", 650}}}}}});
  EXPECT_TRUE(swallowed(key(V, true)));
  EXPECT_TRUE(send({{"wait", 649}}).events.empty());
  EXPECT_EQ(send({{"wait", 1}}).event_names(), std::vector<std::string>{"pick:show"});
}

// The bubble's page costs a web view, so the window has one only while quick paste can
// open it: available on the system and not turned off.
TEST_F(QuickPaste, TheBubblesPageIsThereOnlyWhileQuickPasteCanOpenIt) {
  auto page = [&] { return program_->platform().shell.sim_window("pick")->page_loaded; };
  start();
  EXPECT_TRUE(page());
  EXPECT_TRUE(program_->platform().shell.sim_window("clip")->page_loaded)
      << "the main window's is always there";
  ok({{"cmd", "settings_set"}, {"args", {{"patch", {{"quick", "off"}}}}}});
  EXPECT_FALSE(page());
  ok({{"cmd", "settings_set"}, {"args", {{"patch", {{"quick", "chord"}}}}}});
  EXPECT_TRUE(page());

  start({{"quick", "off"}});
  EXPECT_FALSE(page()) << "never made when turned off at start";

  start({}, [](sim::SimPlatform& p) { p.platform.traits.quick_available = false; });
  EXPECT_FALSE(page()) << "never made where quick paste is unavailable";
  ok({{"cmd", "settings_set"}, {"args", {{"patch", {{"quick", "hold"}}}}}});
  EXPECT_FALSE(page());
}

TEST_F(QuickPaste, RefusedHooksAreReportedAtStart) {
  start({}, [](sim::SimPlatform& p) { p.hooks.refuse_keyboard = true; });
  EXPECT_EQ(program_->log(),
            std::vector<std::string>{"clip: quick paste could not start (keyboard hook refused)\n"});
  EXPECT_EQ(program_->ok("settings_get")["quickAvailable"], false);
  key(LCTRL, true);
  EXPECT_FALSE(swallowed(key(V, true)));

  start({}, [](sim::SimPlatform& p) { p.hooks.refuse_mouse = true; });
  EXPECT_EQ(program_->ok("settings_get")["quickAvailable"], true) << "the keys still work";
  EXPECT_EQ(program_->log(), std::vector<std::string>{
                                 "clip: quick paste: no mouse hook; click-away will not close the bubble\n"});
  capture_items(1);
  hold_open();
  Reply click = send({{"mouse", {{"action", "left_down"}, {"x", 5}, {"y", 5}}}});
  EXPECT_FALSE(click.answer["ok"]["swallowed"]);
  EXPECT_TRUE(click.events.empty());
}

// The hook procedures run inside the system's input path: they never wait for a lock the
// main thread may hold (the history's here, taken by a command), and the events they post
// still reach the worker.
TEST_F(QuickPaste, AHookCallNeverWaitsWhileTheHistoryIsHeld) {
  start();
  capture_items(1);
  const auto& hook = program_->platform().hooks.procedures().keyboard;
  program_->app().clip->history.with([&](const History&) {
    auto call = std::async(std::launch::async, [&] {
      return hook({.vk = LCTRL, .down = true}) || !hook({.vk = V, .down = true});
    });
    ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the hook call waited";
    EXPECT_FALSE(call.get()) << "Ctrl passed, V held back";
  });
  ok({{"wait", 0}});  // the worker takes what the hook posted: the hold starts now
  EXPECT_EQ(send({{"wait", 400}}).event_names(), std::vector<std::string>{"pick:show"});
}

TEST_F(QuickPaste, AfterTheProgramHasEndedTheHooksPassEveryEvent) {
  start();
  capture_items(1);
  key(LCTRL, true);
  sim::SimPlatform& platform = program_->platform();
  // The hook thread outlives the program: its procedures stay installed until the process
  // ends.
  program_->end();
  const auto& hooks = platform.hooks.procedures();
  EXPECT_FALSE(hooks.keyboard({.vk = V, .down = true}));
  EXPECT_FALSE(hooks.keyboard({.vk = V, .down = false}));
  EXPECT_FALSE(hooks.mouse({.action = platform::MouseAction::Wheel, .wheel = -120}));
}

}  // namespace
}  // namespace larkspan::testing
