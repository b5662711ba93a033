// The tray on the simulated platform: its entries, the pause mark against the window's
// own pause, opening the window and Quit.
#include "larkspan/diagnostics.h"
#include "program_fixture.h"

namespace larkspan::sim::testing {
namespace {

class Tray : public SimProgram {
 protected:
  bool mark() {
    for (const auto& entry : ok({{"tray", true}}))
      if (entry["id"] == "pause") return entry["checked"].get<bool>();
    ADD_FAILURE() << "no pause entry";
    return false;
  }
  bool paused() { return cmd("clip_state")["paused"].get<bool>(); }
};

TEST_F(Tray, MenuEntriesWithTheShortcutFixedAtStart) {
  start();
  json expected = json::array({
      {{"id", "open"}, {"text", "Open clipboard"}, {"checked", false}, {"accel", "CmdOrCtrl+Shift+V"}},
      {{"id", "pause"}, {"text", "Pause capture"}, {"checked", false}, {"accel", nullptr}},
      {{"id", ""}, {"text", ""}, {"checked", false}, {"accel", nullptr}},
      {{"id", "quit"}, {"text", "Quit"}, {"checked", false}, {"accel", nullptr}},
  });
  EXPECT_EQ(ok({{"tray", true}}), expected);

  // A new shortcut works at once but the label keeps the one the program started with.
  cmd("settings_set", {{"patch", {{"hotkey", "Alt+V"}}}});
  EXPECT_EQ(ok({{"shortcut", true}})["registered"], "Alt+V");
  EXPECT_EQ(ok({{"tray", true}})[0]["accel"], "CmdOrCtrl+Shift+V");
}

TEST_F(Tray, PauseFollowsTheMarkAndAnnouncesTheChange) {
  start();
  Reply reply = send({{"tray", "pause"}});
  EXPECT_EQ(reply.event_names(), std::vector<std::string>{"clip:changed"});
  EXPECT_TRUE(mark());
  EXPECT_TRUE(paused());
  ok({{"copy", "while paused"}});
  ok({{"tick", 2}});
  EXPECT_EQ(cmd("clip_state")["kept"], 0);

  send({{"tray", "pause"}});
  EXPECT_FALSE(mark());
  EXPECT_FALSE(paused());
}

TEST_F(Tray, TheMarkTheTooltipAndTheIconFollowThePauseWhereverItChanges) {
  start();
  auto tooltip = [&] { return platform_->shell.tray()->tooltip; };
  auto paused_icon = [&] { return platform_->shell.tray_paused(); };
  EXPECT_EQ(tooltip(), "Larkspan");
  EXPECT_FALSE(paused_icon());
  cmd("clip_pause", {{"on", true}});
  EXPECT_TRUE(mark()) << "the window's pause shows on the tray";
  EXPECT_EQ(tooltip(), "Larkspan — capture paused");
  EXPECT_TRUE(paused_icon());
  send({{"tray", "pause"}});  // the user unticks it: capture resumes
  EXPECT_FALSE(mark());
  EXPECT_FALSE(paused());
  EXPECT_EQ(tooltip(), "Larkspan");
  EXPECT_FALSE(paused_icon());
  send({{"tray", "pause"}});
  EXPECT_TRUE(mark());
  EXPECT_TRUE(paused());
  EXPECT_EQ(tooltip(), "Larkspan — capture paused");
  EXPECT_TRUE(paused_icon());
  cmd("clip_pause", {{"on", false}});
  EXPECT_FALSE(mark());
  EXPECT_EQ(tooltip(), "Larkspan");
  EXPECT_FALSE(paused_icon());
}

TEST_F(Tray, OpenAndLeftClickShowTheWindowAndNeverHide) {
  start();
  ok({{"tray", "open"}});
  EXPECT_TRUE(window()["visible"]);
  ok({{"tray", "click"}});
  EXPECT_TRUE(window()["visible"]);
  EXPECT_TRUE(window()["focused"]);
  cmd("clip_close");
  ok({{"tray", "click"}});
  EXPECT_TRUE(window()["visible"]);
}

TEST_F(Tray, QuitEndsWithStatusZeroAfterTheTextWasSaved) {
  start();
  capture("copied just before");
  ok({{"quit", true}});
  EXPECT_EQ(platform_->shell.exit_status(), 0);
  const std::string bytes = folder_->read("history.json");
  EXPECT_NE(bytes.find("copied just before"), std::string::npos);
}

TEST_F(Tray, WithoutATrayTheProgramRunsAndSaysHow) {
  start([](SimPlatform& p) { p.shell.refuse_tray = "the tray needs the app icon"; });
  EXPECT_EQ(program_->log(),
            std::vector<std::string>{"clip: no system tray (the tray needs the app icon); use "
                                     "Ctrl+Shift+V to open the window\n"});
}

}  // namespace
}  // namespace larkspan::sim::testing
