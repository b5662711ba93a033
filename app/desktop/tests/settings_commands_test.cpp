// The settings, site-tool and update commands through the dispatcher, with the
// simulated services behind them.
#include <gmock/gmock.h>

#include "larkspan/build_config.h"
#include "larkspan/site.h"
#include "program_fixture.h"

namespace larkspan::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SettingsCommands, AcceptedChangeIsSavedAnnouncedAndAnsweredWithTheView) {
  DataFolder folder;
  Program program(folder);
  auto view = program.ok("settings_set", R"({"patch":{"hotkey":"CmdOrCtrl+Alt+V","auto_paste":true}})");
  EXPECT_EQ(view["settings"]["hotkey"], "CmdOrCtrl+Alt+V");
  EXPECT_EQ(view["settings"]["auto_paste"], true);
  EXPECT_THAT(program.event_names(), ElementsAre("clip:changed"));
  EXPECT_EQ(program.platform().shortcuts.registered(), "CmdOrCtrl+Alt+V");
  EXPECT_NE(folder.read("settings.json").find("\"auto_paste\": true"), std::string::npos);
  EXPECT_EQ(program.ok("clip_state")["autoPaste"], true);
  EXPECT_EQ(program.ok("settings_get"), view);
}

TEST(SettingsCommands, RefusedChangeIsOneSentenceAndChangesNothing) {
  DataFolder folder;
  Program program(folder);
  const std::string before = folder.read("settings.json");
  program.line(R"({"taken":["CmdOrCtrl+Alt+V"]})");

  for (const char* patch : {R"({"patch":{"hotkey":"V"}})", R"({"patch":{"hotkey":"CmdOrCtrl+Alt+V"}})"}) {
    auto reply = program.call("settings_set", patch);
    ASSERT_FALSE(reply.ok()) << patch;
    EXPECT_TRUE(reply.error().message.ends_with(".")) << reply.error().message;
  }
  // A member of the wrong type is an argument error naming the member and the command.
  auto wrong = program.call("settings_set", R"({"patch":{"keep_days":"7"}})");
  ASSERT_FALSE(wrong.ok());
  EXPECT_THAT(wrong.error().message, ::testing::HasSubstr("keep_days"));
  EXPECT_THAT(wrong.error().message, ::testing::HasSubstr("settings_set"));
  EXPECT_THAT(program.event_names(), IsEmpty());
  EXPECT_EQ(folder.read("settings.json"), before);
  EXPECT_EQ(program.platform().shortcuts.registered(), "CmdOrCtrl+Shift+V");
}

// The desktop's accessibility switch is asked only when the setting changes: never at a
// start with it off (the user, or a screen reader, may have it on), on when ticked (and at
// every start while ticked), off again when unticked.
TEST(SettingsCommands, FindingTheCaretEverywhereSwitchesTheDesktopsAccessibility) {
  DataFolder folder;
  {
    Program program(folder);
    EXPECT_THAT(program.platform().desktop_accessibility, IsEmpty());
    EXPECT_EQ(program.ok("settings_get")["caretEverywhere"], true);
    EXPECT_EQ(program.ok("settings_get")["settings"]["caret_everywhere"], false);
    program.ok("settings_set", R"({"patch":{"caret_everywhere":true}})");
    program.ok("settings_set", R"({"patch":{"keep_days":7}})");
    EXPECT_THAT(program.platform().desktop_accessibility, ElementsAre(true));
  }
  {
    Program program(folder);
    EXPECT_THAT(program.platform().desktop_accessibility, ElementsAre(true));
    program.ok("settings_set", R"({"patch":{"caret_everywhere":false}})");
    program.ok("settings_set", R"({"patch":{"caret_everywhere":false}})");
    EXPECT_THAT(program.platform().desktop_accessibility, ElementsAre(true, false));
    auto wrong = program.call("settings_set", R"({"patch":{"caret_everywhere":"yes"}})");
    ASSERT_FALSE(wrong.ok());
    EXPECT_THAT(wrong.error().message, ::testing::HasSubstr("caret_everywhere"));
  }
  // Where the system has no such switch the panel does not offer it.
  Program without(folder, [](sim::SimPlatform& p) { p.platform.set_desktop_accessibility = nullptr; });
  EXPECT_EQ(without.ok("settings_get")["caretEverywhere"], false);
}

TEST(SettingsCommands, AutostartFollowsTheSystemAndAFailureIsTheSentence) {
  DataFolder folder;
  Program program(folder);
  EXPECT_EQ(program.ok("autostart_set", R"({"on":true})")["autostart"], true);
  EXPECT_EQ(program.platform().autostart.state(), true);

  program.line(R"({"autostart":null})");
  auto reply = program.call("autostart_set", R"({"on":false})");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, "Windows did not accept that change.");
  EXPECT_THAT(program.event_names(), IsEmpty());
}

TEST(SiteTools, OpenSendsOnlySiteAddressesToTheBrowserAndHidesTheWindow) {
  DataFolder folder;
  Program program(folder);
  program.copy("https://example.org/page?q=1");
  program.tick();
  program.copy("#ff0000 #00ff00");
  program.tick();
  program.platform().shell.sim_window("clip")->visible = true;

  EXPECT_EQ(program.ok("clip_open", R"({"id":1,"action":"scan"})"), true);
  EXPECT_FALSE(program.platform().shell.sim_window("clip")->visible);
  EXPECT_EQ(program.ok("clip_open", R"({"id":2,"action":"palette"})"), true);
  EXPECT_EQ(program.ok("clip_open", R"({"id":1,"action":"SCAN"})"), false);
  EXPECT_EQ(program.ok("clip_open", R"({"id":9,"action":"qr"})"), false);

  auto opened = program.platform().browser.opened();
  ASSERT_EQ(opened.size(), 2u);
  for (const auto& address : opened) {
    EXPECT_TRUE(address.starts_with(std::string(build::site_base) + "/")) << address;
  }
}

TEST(SiteTools, ABrowserThatCannotStartIsSaidAndTheWindowStays) {
  DataFolder folder;
  Program program(folder);
  program.copy("https://example.org/page");
  program.tick();
  program.platform().shell.sim_window("clip")->visible = true;
  program.platform().browser.set_fail(true);

  auto reply = program.call("clip_open", R"({"id":1,"action":"qr"})");
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, no_browser_sentence);
  EXPECT_TRUE(program.platform().shell.sim_window("clip")->visible);
}

}  // namespace
}  // namespace larkspan::testing
