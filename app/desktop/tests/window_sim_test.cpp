// The main window on the simulated platform: the shortcut's toggle, placement and the
// remembered position, the hide after a blur, the floating state and the window
// commands.
#include "program_fixture.h"

namespace larkspan::sim::testing {
namespace {

class MainWindow : public SimProgram {};

TEST_F(MainWindow, ShortcutTogglesAndRemembersThePositionWithLast) {
  start();
  ok({{"shortcut", "press"}});
  json w = window();
  EXPECT_TRUE(w["visible"]);
  EXPECT_TRUE(w["focused"]);
  // First start: no position yet, so centred in the primary work area.
  EXPECT_EQ(w["x"], (1920 - w["w"].get<int>()) / 2);

  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", 100}, {"y", 80}}}});
  EXPECT_TRUE(settings_on_disk()["window_pos"].is_null()) << "a move is kept in memory only";

  ok({{"shortcut", "press"}});
  EXPECT_FALSE(window()["visible"]);
  EXPECT_EQ(settings_on_disk()["window_pos"], json::array({100, 80}));

  ok({{"shortcut", "press"}});
  w = window();
  EXPECT_TRUE(w["visible"]);
  EXPECT_EQ(w["x"], 100);
  EXPECT_EQ(w["y"], 80);
}

TEST_F(MainWindow, ClosingWithTheCloseControlOrCenterDoesNotWriteThePosition) {
  for (const char* at : {"last", "center"}) {
    SCOPED_TRACE(at);
    settings_file({{"window_at", at}});
    start();
    ok({{"shortcut", "press"}});
    ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", 300}, {"y", 200}}}});
    if (std::string(at) == "last") {
      cmd("clip_close");  // Esc or the close control: a plain hide
    } else {
      ok({{"shortcut", "press"}});
    }
    EXPECT_FALSE(window()["visible"]);
    EXPECT_TRUE(settings_on_disk()["window_pos"].is_null());
    TearDown();
    SetUp();
  }
}

TEST_F(MainWindow, MouseAndLastPlacementFollowTheMonitors) {
  settings_file({{"window_at", "mouse"}});
  start();
  ok({{"monitors", json::array({{{"x", 0}, {"y", 0}, {"w", 1920}, {"h", 1040}, {"scale", 1}},
                                {{"x", -2560}, {"y", -200}, {"w", 2560}, {"h", 1400}, {"scale", 1.5}}})}});
  ok({{"cursor", {-1000.5, 300}}});
  ok({{"tray", "open"}});
  json w = window();
  EXPECT_EQ(w["x"], -1000 - w["w"].get<int>() / 2);
  EXPECT_EQ(w["y"], 260);

  // The pointer in the corner: the window stays inside the work area.
  cmd("clip_close");
  ok({{"cursor", {1919, 1039}}});
  ok({{"tray", "open"}});
  w = window();
  EXPECT_EQ(w["x"].get<int>() + w["w"].get<int>(), 1920);
  EXPECT_EQ(w["y"].get<int>() + w["h"].get<int>(), 1040);
}

TEST_F(MainWindow, APositionOnARemovedMonitorLandsOnThePrimary) {
  settings_file({{"window_at", "last"}, {"window_pos", {-2000, 100}}});
  start();
  ok({{"shortcut", "press"}});
  json w = window();
  EXPECT_EQ(w["x"], 0);
  EXPECT_EQ(w["y"], 100);
}

TEST_F(MainWindow, HidesAfterLosingTheFocusAndSavesThePosition) {
  start();
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", 50}, {"y", 60}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 1000}});
  EXPECT_FALSE(window()["visible"]);
  EXPECT_EQ(settings_on_disk()["window_pos"], json::array({50, 60}));
}

TEST_F(MainWindow, ComingBackWithinTheDelayKeepsTheWindow) {
  start();
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 100}});
  ok({{"event", {{"window", "clip"}, {"kind", "focus"}}}});
  ok({{"wait", 1000}});
  EXPECT_TRUE(window()["visible"]);
}

TEST_F(MainWindow, AHeldButtonKeepsTheWindowUntilItIsReleased) {
  start();
  ok({{"shortcut", "press"}});
  ok({{"buttons", {{"left", true}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 5000}});
  EXPECT_TRUE(window()["visible"]) << "a drag in another window is still going on";
  ok({{"buttons", {{"left", false}}}});
  ok({{"wait", 1000}});
  EXPECT_FALSE(window()["visible"]);
}

TEST_F(MainWindow, AClickOrADragOnTheBarNeverHidesIt) {
  start();
  ok({{"shortcut", "press"}});
  // The window manager's move takes the focus while it runs, for a click as for a drag.
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "drag" : "click");
    EXPECT_EQ(cmd("clip_drag"), true);
    ok({{"buttons", {{"left", held}}}});
    ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
    ok({{"wait", 3000}});
    ok({{"buttons", {{"left", false}}}});
    ok({{"event", {{"window", "clip"}, {"kind", "focus"}}}});
    ok({{"wait", 1000}});
    EXPECT_TRUE(window()["visible"]);
  }
  // Leaving afterwards still hides it.
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 1000}});
  EXPECT_FALSE(window()["visible"]);
}

TEST_F(MainWindow, AStateTheSystemChangedReachesThePage) {
  start();
  ok({{"shortcut", "press"}});
  Reply reply = send({{"event", {{"window", "clip"}, {"kind", "state"}, {"full", true}}}});
  ASSERT_EQ(reply.events.size(), 1u);
  EXPECT_EQ(reply.events[0]["event"], "clip:window");
  EXPECT_EQ(reply.events[0]["to"], "clip");
  EXPECT_EQ(reply.events[0]["payload"], json({{"max", false}, {"full", true}}));
  // A blur in full screen hides nothing.
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 1000}});
  EXPECT_TRUE(window()["visible"]);
  EXPECT_TRUE(send({{"event", {{"window", "clip"}, {"kind", "state"}, {"max", "yes"}}}}).failed());
}

TEST_F(MainWindow, ARefusedButtonsLinePressesNothing) {
  start();
  ok({{"shortcut", "press"}});
  EXPECT_TRUE(send({{"buttons", {{"left", true}, {"right", true}}}}).failed());
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 1000}});
  EXPECT_FALSE(window()["visible"]) << "the left button was never held";
}

TEST_F(MainWindow, AHideAfterABlurGivesUpWaitingForAStuckButton) {
  start();
  ok({{"shortcut", "press"}});
  ok({{"buttons", {{"left", true}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 61000}});
  EXPECT_FALSE(window()["visible"]);
}

TEST_F(MainWindow, SeveralBlursHideOnceOrNotAtAll) {
  start();
  ok({{"shortcut", "press"}});
  // Lost, regained and lost again: the window ends up hidden.
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "focus"}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 1000}});
  EXPECT_FALSE(window()["visible"]);

  // Lost and regained twice, ending focused: every pending hide finds the user back.
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "focus"}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "focus"}}}});
  ok({{"wait", 1000}});
  EXPECT_TRUE(window()["visible"]);
}

TEST_F(MainWindow, MaximisedOrMinimisedItNeitherHidesOnBlurNorFloats) {
  start();
  ok({{"shortcut", "press"}});
  EXPECT_EQ(cmd("clip_win_max"), json({{"max", true}, {"full", false}}));
  json w = window();
  EXPECT_FALSE(w["top"]);
  EXPECT_TRUE(w["taskbar"]);

  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 1000}});
  EXPECT_TRUE(window()["visible"]);

  // Minimise, then restore from the taskbar: still maximised, not floating.
  cmd("clip_win_min");
  w = window();
  EXPECT_TRUE(w["min"]);
  EXPECT_TRUE(w["taskbar"]);
  ok({{"event", {{"window", "clip"}, {"kind", "focus"}}}});
  w = window();
  EXPECT_TRUE(w["max"]);
  EXPECT_FALSE(w["top"]);
  EXPECT_TRUE(w["taskbar"]);

  // Restore: normal size, floating, no taskbar button.
  EXPECT_EQ(cmd("clip_win_max"), json({{"max", false}, {"full", false}}));
  w = window();
  EXPECT_TRUE(w["top"]);
  EXPECT_FALSE(w["taskbar"]);
  EXPECT_TRUE(w["focused"]);

  // Maximised and behind another application's window, it is still visible: the
  // shortcut hides it.
  cmd("clip_win_max");
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"shortcut", "press"}});
  EXPECT_FALSE(window()["visible"]);
}

TEST_F(MainWindow, OnePressOfTheShortcutBringsBackAMinimisedWindow) {
  start();
  ok({{"shortcut", "press"}});
  cmd("clip_win_min");
  json w = window();
  ASSERT_TRUE(w["min"]);
  EXPECT_TRUE(w["taskbar"]) << "minimised, it can be found in the taskbar";
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});
  ok({{"wait", 1000}});
  ok({{"shortcut", "press"}});
  w = window();
  EXPECT_TRUE(w["visible"]);
  EXPECT_FALSE(w["min"]);
  EXPECT_TRUE(w["focused"]);
  ok({{"shortcut", "press"}});
  EXPECT_FALSE(window()["visible"]) << "shown again, the next press hides it";
}

TEST_F(MainWindow, FullScreenReturnsToWhatItLeft) {
  start();
  ok({{"shortcut", "press"}});
  // From the normal state and back: floating again.
  EXPECT_EQ(cmd("clip_win_full"), json({{"max", false}, {"full", true}}));
  EXPECT_FALSE(window()["top"]);
  EXPECT_EQ(cmd("clip_win_full"), json({{"max", false}, {"full", false}}));
  EXPECT_TRUE(window()["top"]);
  EXPECT_FALSE(window()["taskbar"]);

  // From maximised and back: still maximised, an ordinary window.
  cmd("clip_win_max");
  EXPECT_EQ(cmd("clip_win_full"), json({{"max", true}, {"full", true}}));
  EXPECT_EQ(cmd("clip_win_full"), json({{"max", true}, {"full", false}}));
  EXPECT_FALSE(window()["top"]);
  EXPECT_TRUE(window()["taskbar"]);

  // Maximise while full screen leaves full screen first.
  cmd("clip_win_full");
  EXPECT_EQ(cmd("clip_win_max"), json({{"max", false}, {"full", false}}));
  EXPECT_EQ(cmd("clip_win_state"), json({{"max", false}, {"full", false}}));
}

TEST_F(MainWindow, ADragThatEndsOffScreenBringsTheBarBackOnceTheButtonIsUp) {
  start();
  ok({{"shortcut", "press"}});
  // The window manager's move, the button still held: the window follows the pointer.
  ok({{"buttons", {{"left", true}}}});
  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", -408}, {"y", -448}}}});
  ok({{"wait", 2000}});
  EXPECT_EQ(window()["x"], -408);
  ok({{"buttons", {{"left", false}}}});
  ok({{"wait", 200}});
  json w = window();
  EXPECT_EQ(w["x"], 0);
  EXPECT_EQ(w["y"], 0);
  EXPECT_TRUE(w["visible"]);
  // Moved partly past the bottom, with the bar still on the screen: it stays.
  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", 300}, {"y", 900}}}});
  ok({{"wait", 200}});
  EXPECT_EQ(window()["y"], 900);
  ok({{"shortcut", "press"}});
  EXPECT_EQ(settings_on_disk()["window_pos"], json::array({300, 900}));
}

TEST_F(MainWindow, AWindowLeftOnARemovedMonitorComesBackToTheOtherOne) {
  start();
  ok({{"monitors", json::array({{{"x", 0}, {"y", 0}, {"w", 1920}, {"h", 1040}},
                                {{"x", -1600}, {"y", 0}, {"w", 1600}, {"h", 900}}})}});
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", -1000}, {"y", 100}}}});
  ok({{"wait", 200}});
  EXPECT_EQ(window()["x"], -1000) << "on the left monitor it is within reach";
  ok({{"monitors", json::array({{{"x", 0}, {"y", 0}, {"w", 1920}, {"h", 1040}}})}});
  json w = window();
  EXPECT_EQ(w["x"], 0);
  EXPECT_EQ(w["y"], 100);
}

TEST_F(MainWindow, MovesAreRememberedOnlyInTheNormalState) {
  start();
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", -300}, {"y", 20}}}});
  cmd("clip_win_max");
  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", 0}, {"y", 0}}}});
  cmd("clip_win_max");
  ok({{"shortcut", "press"}});
  EXPECT_EQ(settings_on_disk()["window_pos"], json::array({-300, 20}));
}

TEST_F(MainWindow, PositionCommandsAndTheCallingWindow) {
  start();
  ok({{"shortcut", "press"}});
  EXPECT_EQ(cmd("clip_win_move", {{"x", 100}, {"y", 50}}), json(nullptr));
  json pos = cmd("clip_win_pos");
  EXPECT_EQ(pos["x"], 100);
  EXPECT_EQ(pos["y"], 50);
  // The page's own move never takes the bar out of reach.
  cmd("clip_win_move", {{"x", -408}, {"y", -448}});
  pos = cmd("clip_win_pos");
  EXPECT_EQ(pos["x"], 0);
  EXPECT_EQ(pos["y"], 0);
  EXPECT_EQ(pos["scale"], 1.0);
  EXPECT_EQ(cmd("clip_drag"), true);

  // A page the shell cannot name, or a bad argument: refused, nothing changes.
  EXPECT_TRUE(send({{"cmd", "clip_close"}, {"from", ""}}).failed());
  EXPECT_TRUE(send({{"cmd", "clip_win_state"}, {"from", "elsewhere"}}).failed());
  EXPECT_TRUE(send({{"cmd", "clip_win_move"}, {"args", {{"x", 1}, {"y", 3000000000u}}}}).failed());
  EXPECT_TRUE(window()["visible"]);
}

TEST_F(MainWindow, CloseRequestsHideBothWindows) {
  start();
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "close"}}}});
  EXPECT_FALSE(window()["visible"]);
  ok({{"event", {{"window", "pick"}, {"kind", "close"}}}});
  EXPECT_FALSE(window("pick")["visible"]);
}

TEST_F(MainWindow, ASecondLaunchOpensTheWindow) {
  start();
  platform_->instance.second_launch();
  EXPECT_TRUE(window()["visible"]);
  platform_->instance.second_launch();
  EXPECT_TRUE(window()["visible"]) << "a second launch never hides";
}

}  // namespace
}  // namespace larkspan::sim::testing
