// Pasting from the main window on the simulated platform: the write through the watcher,
// the plain hide, the delayed Ctrl+V and the sentence when the system refuses it.
#include "program_fixture.h"

namespace larkspan::sim::testing {
namespace {

class PasteFromWindow : public SimProgram {
 protected:
  json injected() { return ok({{"injected", true}}); }
};

const json ctrl_v = json::array({
    {{"vk", 0x11}, {"up", false}},
    {{"vk", 0x56}, {"up", false}},
    {{"vk", 0x56}, {"up", true}},
    {{"vk", 0x11}, {"up", true}},
});

TEST_F(PasteFromWindow, WithoutAutoPasteOnlyWritesAndHides) {
  start();
  std::uint64_t older = capture("first");
  capture("second");
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "moved"}, {"x", 10}, {"y", 10}}}});
  Reply reply = send({{"cmd", "clip_paste"}, {"args", {{"id", older}}}});
  EXPECT_EQ(reply.ok(), true);
  EXPECT_FALSE(window()["visible"]);
  EXPECT_TRUE(settings_on_disk()["window_pos"].is_null()) << "the paste's hide saves nothing";

  ok({{"tick", 1}});
  EXPECT_EQ(ok({{"clipboard", true}})["text"], "first");
  ok({{"wait", 1000}});
  EXPECT_EQ(injected(), json::array());
  // The item was neither moved nor copied.
  json rows = cmd("clip_list", {{"query", ""}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1]["id"], older);
}

TEST_F(PasteFromWindow, AutoPastePressesCtrlVOnceAfterTheDelay) {
  settings_file({{"auto_paste", true}});
  start();
  std::uint64_t id = capture("paste me");
  ok({{"shortcut", "press"}});
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
  EXPECT_EQ(injected(), json::array()) << "nothing before the delay";
  Reply waited = send({{"wait", 1000}});
  EXPECT_TRUE(waited.events.empty());
  EXPECT_EQ(injected(), json::array({ctrl_v}));
}

TEST_F(PasteFromWindow, ARefusedInjectionIsReportedToTheWindows) {
  settings_file({{"auto_paste", true}});
  start();
  std::uint64_t id = capture("paste me");
  ok({{"fail", {{"inject", true}}}});
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
  Reply waited = send({{"wait", 1000}});
  ASSERT_EQ(waited.events.size(), 1u);
  EXPECT_EQ(waited.events[0]["event"], "clip:paste-failed");
  EXPECT_EQ(waited.events[0]["payload"],
            "Couldn\u2019t paste for you \u2014 it\u2019s on your clipboard, press Ctrl/\u2318+V.");
  EXPECT_TRUE(waited.events[0]["to"].is_null()) << "to every window";
  // The window has closed: the desktop's notification says it where the user looks.
  EXPECT_EQ(ok({{"notifications", true}}),
            json::array({{{"summary", "Couldn\u2019t paste for you"},
                          {"body", "The item is on your clipboard: press Ctrl+V to paste it."}}}));
  ok({{"tick", 1}});
  EXPECT_EQ(ok({{"clipboard", true}})["text"], "paste me");
}

// The user works in an editor (window 1); a browser (window 2) lies behind the main
// window.
class PasteIntoTheRememberedWindow : public PasteFromWindow {
 protected:
  void open_over(const std::string& editor_class, bool auto_paste = true) {
    settings_file({{"auto_paste", auto_paste}});
    start();
    ok({{"app_window", {{"id", 1}, {"rect", {0, 0, 800, 600}}, {"class", editor_class}}}});
    ok({{"app_window", {{"id", 2}, {"rect", {100, 100, 900, 700}}, {"class", "Chromium"}}}});
    ok({{"foreground", 1}});
    ok({{"shortcut", "press"}});
  }
  json front() { return ok({{"foreground", true}}); }
};

TEST_F(PasteIntoTheRememberedWindow, ADoubleClickOnARowPastesOnceIntoIt) {
  open_over("Mousepad");
  std::uint64_t id = capture("paste me");
  ok({{"shortcut", "press"}});
  ok({{"shortcut", "press"}});  // hidden and shown again: window 1 is still the one
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
  // The second click lands on the browser behind, which takes the focus, and (should it
  // reach the page first) chooses the same row again.
  ok({{"foreground", 2}});
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
  ok({{"wait", 1000}});
  EXPECT_EQ(injected(), json::array({ctrl_v})) << "one paste";
  EXPECT_EQ(front(), 1) << "into the window the user was in";
}

TEST_F(PasteIntoTheRememberedWindow, ATerminalGetsTheKeysItPastesWith) {
  const json shift_insert = json::array({
      {{"vk", 0x10}, {"up", false}},
      {{"vk", 0x2D}, {"up", false}},
      {{"vk", 0x2D}, {"up", true}},
      {{"vk", 0x10}, {"up", true}},
  });
  open_over("XTerm");
  std::uint64_t id = capture("ls -l");
  ok({{"foreground", 2}});  // the focus went elsewhere meanwhile
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
  ok({{"wait", 1000}});
  EXPECT_EQ(injected(), json::array({shift_insert}));
  EXPECT_EQ(front(), 1);
}

// A terminal's own paste keys are never the program's window shortcut: pressed, they
// would toggle the window (or, bound on the desktop, start the program again) and paste
// nothing. Such a terminal pastes with Shift+Insert, from PRIMARY.
TEST_F(PasteIntoTheRememberedWindow, PasteKeysAreNeverTheWindowShortcut) {
  const json shift_insert = json::array({
      {{"vk", 0x10}, {"up", false}},
      {{"vk", 0x2D}, {"up", false}},
      {{"vk", 0x2D}, {"up", true}},
      {{"vk", 0x10}, {"up", true}},
  });
  const json ctrl_shift_v = json::array({
      {{"vk", 0x11}, {"up", false}},
      {{"vk", 0x10}, {"up", false}},
      {{"vk", 0x56}, {"up", false}},
      {{"vk", 0x56}, {"up", true}},
      {{"vk", 0x10}, {"up", true}},
      {{"vk", 0x11}, {"up", true}},
  });
  struct Case {
    const char* hotkey;
    const char* window_class;
    json keys;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+V", "foot", shift_insert},
      {"CmdOrCtrl+Shift+V", "Gnome-terminal", shift_insert},
      {"Ctrl+Alt+V", "foot", ctrl_shift_v},
      {"CmdOrCtrl+Shift+V", "Mousepad", ctrl_v},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hotkey) + " in " + c.window_class);
    platform_ = nullptr;
    program_.reset();
    folder_ = std::make_unique<larkspan::testing::DataFolder>();
    settings_file({{"auto_paste", true}, {"hotkey", c.hotkey}});
    start();
    ok({{"app_window", {{"id", 1}, {"rect", {0, 0, 800, 600}}, {"class", c.window_class}}}});
    ok({{"foreground", 1}});
    ok({{"shortcut", "press"}});
    std::uint64_t id = capture("ls -l");
    EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
    ok({{"wait", 1000}});
    EXPECT_EQ(injected(), json::array({c.keys}));
  }
}

TEST_F(PasteIntoTheRememberedWindow, WithoutAutoPasteOnlyTheFocusGoesBack) {
  open_over("Mousepad", false);
  std::uint64_t id = capture("text");
  ok({{"foreground", 2}});
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
  ok({{"wait", 1000}});
  EXPECT_EQ(injected(), json::array());
  EXPECT_EQ(front(), 1);
}

TEST_F(PasteIntoTheRememberedWindow, AWindowThatIsGonePastesWhereTheFocusIs) {
  open_over("Mousepad");
  std::uint64_t id = capture("text");
  ok({{"foreground", 2}});
  ok({{"app_window", {{"id", 1}, {"gone", true}}}});
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);
  ok({{"wait", 400}});
  EXPECT_EQ(injected(), json::array()) << "still waiting for the window to come back";
  ok({{"wait", 600}});
  EXPECT_EQ(injected(), json::array({ctrl_v}));
  EXPECT_EQ(front(), 2);
}

TEST_F(PasteFromWindow, AnUnknownIdChangesNothing) {
  settings_file({{"auto_paste", true}});
  start();
  capture("kept");
  ok({{"shortcut", "press"}});
  EXPECT_EQ(cmd("clip_paste", {{"id", 987654}}), false);
  EXPECT_TRUE(window()["visible"]);
  ok({{"wait", 1000}});
  EXPECT_EQ(injected(), json::array());
}

}  // namespace
TEST_F(PasteFromWindow, NothingTimedRunsAfterQuit) {
  settings_file({{"auto_paste", true}});
  start();
  std::uint64_t id = capture("paste me");
  ok({{"shortcut", "press"}});
  EXPECT_EQ(cmd("clip_paste", {{"id", id}}), true);  // the paste is 180 ms away
  ok({{"shortcut", "press"}});
  ok({{"event", {{"window", "clip"}, {"kind", "blur"}}}});  // and the hide 180 ms
  ok({{"quit", true}});
  platform_->shell.advance(std::chrono::milliseconds(61000));
  EXPECT_TRUE(platform_->shell.take_events().empty()) << "no paste-failed, no change";
  EXPECT_EQ(injected(), json::array()) << "no paste after Quit";
  EXPECT_TRUE(window()["visible"]) << "no hide after Quit";
}

}  // namespace larkspan::sim::testing
