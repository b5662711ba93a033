#include "larkspan/shortcut.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "larkspan/hotkey.h"
#include "service_fakes.h"

namespace larkspan {
namespace {

// The canonical spec, or the refusal's sentence.
std::string outcome(std::string_view spec) {
  ShortcutParse parsed = parse_shortcut(spec);
  if (const auto* s = std::get_if<Shortcut>(&parsed)) return s->spec();
  return "! " + std::get<ShortcutError>(parsed).sentence();
}

struct Case {
  const char* spec;
  const char* expected;  // canonical spec, or "! " + sentence
};

const std::string shape_sentence = "! Use modifiers, then one key \u2014 like Ctrl+Shift+V.";
const std::string no_modifier_sentence = "! Add Ctrl, Alt or Cmd, so typing never opens the window.";
const std::string system_sentence = "! That's a system shortcut in other apps \u2014 pick another.";

TEST(ParseShortcut, GrammarAndCanonicalForm) {
  const Case cases[] = {
      {"  ctrl + shift + v  ", "Ctrl+Shift+V"},
      {"shift + ctrl + v", "Ctrl+Shift+V"},
      {"Ctrl+Shift+Ctrl+V", "Ctrl+Shift+V"},
      {"CmdOrCtrl+Ctrl+K", "CmdOrCtrl+Ctrl+K"},
      {"win+alt+k", "Super+Alt+K"},
      {"CommandOrControl+Shift+space", "CmdOrCtrl+Shift+Space"},
      {"shift+alt+super+ctrl+cmdorctrl+q", "CmdOrCtrl+Ctrl+Super+Alt+Shift+Q"},
      {"Control+Option+Meta+Command+1", "Ctrl+Super+Alt+1"},
      {"Ctrl+KeyK", "Ctrl+K"},
      {"Alt+Digit5", "Alt+5"},
      {"Alt+digitb", "Alt+B"},
      {"Alt+F24", "Alt+F24"},
      {"alt+f05", "Alt+F5"},
      {"Alt+F0009", "Alt+F9"},
      {"Alt+F", "Alt+F"},
      {"Ctrl+Alt+`", "Ctrl+Alt+Backquote"},
      {"ctrl+alt+bracketleft", "Ctrl+Alt+BracketLeft"},
      {"Ctrl+Delete", "Ctrl+Delete"},
      {"Alt+Insert", "Alt+Insert"},
      {"Ctrl+Super+V", "Ctrl+Super+V"},
      {"Super+Alt+D", "Super+Alt+D"},
      {"Ctrl+Alt+F4", "Ctrl+Alt+F4"},
      {"Ctrl+Shift+V", "Ctrl+Shift+V"},
      {"Ctrl+Alt+Tab", "Ctrl+Alt+Tab"},
      // Non-breaking spaces around the tokens are white space too.
      {"\u00a0Ctrl\u3000+\u2003V+Shift", shape_sentence.c_str()},
      {"\u00a0Ctrl\u3000+\u2003Alt+V\u00a0", "Ctrl+Alt+V"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.spec), c.expected) << c.spec;
}

TEST(ParseShortcut, RefusalsAndTheirSentences) {
  const Case cases[] = {
      {"", "! Press a combination."},
      {" \t\n ", "! Press a combination."},
      {"Ctrl+PageUp", "! PageUp can't be used in a shortcut."},
      {"ctrl+pageup", "! pageup can't be used in a shortcut."},
      {"Ctrl+ Foo +V", "! Foo can't be used in a shortcut."},
      {"Alt+F25", "! F25 can't be used in a shortcut."},
      {"Alt+F0", "! F0 can't be used in a shortcut."},
      {"Alt+F99", "! F99 can't be used in a shortcut."},
      {"Alt+F123456789012345678901", "! F123456789012345678901 can't be used in a shortcut."},
      {"Ctrl+KeyVV", "! KeyVV can't be used in a shortcut."},
      {"Ctrl+Key;", "! Key; can't be used in a shortcut."},
      {"Ctrl+;", "! ; can't be used in a shortcut."},
      {"Ctrl+Enter", "! Enter can't be used in a shortcut."},
      {"Ctrl+\u00e9", "! \u00e9 can't be used in a shortcut."},
      // Only ASCII letters fold: a Turkish dotless i does not make "CTRL".
      {"ctr\u0131+V", "! ctr\u0131 can't be used in a shortcut."},
      {"Ctrl++V", shape_sentence.c_str()},
      {"Ctrl+", shape_sentence.c_str()},
      {"+V", shape_sentence.c_str()},
      {"Ctrl+V+Shift", shape_sentence.c_str()},
      {"Ctrl+V+Foo", shape_sentence.c_str()},
      {"Ctrl+Shift", shape_sentence.c_str()},
      {"Shift+V", no_modifier_sentence.c_str()},
      {"V", no_modifier_sentence.c_str()},
      {"Shift+Shift+F5", no_modifier_sentence.c_str()},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.spec), c.expected) << c.spec;
}

TEST(ParseShortcut, ReservedRowsInTheirOrder) {
  const Case cases[] = {
      // Row 1: exactly one of Ctrl, Super, CmdOrCtrl; no Alt, no Shift.
      {"Ctrl+Space", "! That's search or input switching in other apps \u2014 pick another."},
      {"Ctrl+Tab", "! That's switch tab in other apps \u2014 pick another."},
      {"CmdOrCtrl+A", "! That's select all in other apps \u2014 pick another."},
      {"Super+C", "! That's copy in other apps \u2014 pick another."},
      {"Ctrl+F", "! That's find in other apps \u2014 pick another."},
      {"Ctrl+N", "! That's new window in other apps \u2014 pick another."},
      {"Ctrl+O", "! That's open in other apps \u2014 pick another."},
      {"Ctrl+P", "! That's print in other apps \u2014 pick another."},
      {"Ctrl+Q", "! That's quit in other apps \u2014 pick another."},
      {"Ctrl+R", "! That's reload in other apps \u2014 pick another."},
      {"Ctrl+S", "! That's save in other apps \u2014 pick another."},
      {"Ctrl+T", "! That's new tab in other apps \u2014 pick another."},
      {"Ctrl+V", "! That's paste in other apps \u2014 pick another."},
      {"Ctrl+W", "! That's close in other apps \u2014 pick another."},
      {"Ctrl+X", "! That's cut in other apps \u2014 pick another."},
      {"Ctrl+Y", "! That's redo in other apps \u2014 pick another."},
      {"Ctrl+Z", "! That's undo in other apps \u2014 pick another."},
      // Row 1 is tested before row 4.
      {"Super+Tab", "! That's switch tab in other apps \u2014 pick another."},
      // Two counted modifiers are not "exactly one".
      {"Ctrl+CmdOrCtrl+V", "CmdOrCtrl+Ctrl+V"},
      // Row 2.
      {"Ctrl+Shift+Z", "! That's redo in other apps \u2014 pick another."},
      {"Ctrl+Super+Shift+Z", "! That's redo in other apps \u2014 pick another."},
      {"Ctrl+Alt+Shift+Z", "Ctrl+Alt+Shift+Z"},
      // Row 3.
      {"Alt+Tab", system_sentence.c_str()},
      {"Alt+F4", system_sentence.c_str()},
      {"Alt+Shift+Tab", "Alt+Shift+Tab"},
      // Row 4: Super without Ctrl and without Alt.
      {"Super+D", system_sentence.c_str()},
      {"Super+E", system_sentence.c_str()},
      {"Super+L", system_sentence.c_str()},
      {"Super+Shift+Tab", system_sentence.c_str()},
      {"CmdOrCtrl+Super+Shift+D", system_sentence.c_str()},
      {"Ctrl+Super+D", "Ctrl+Super+D"},
      // Row 5: Alt with Ctrl or CmdOrCtrl.
      {"Ctrl+Alt+Delete", system_sentence.c_str()},
      {"CmdOrCtrl+Alt+Shift+Delete", system_sentence.c_str()},
      {"Super+Ctrl+Alt+Delete", system_sentence.c_str()},
      {"Alt+Delete", "Alt+Delete"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.spec), c.expected) << c.spec;
}

TEST(ParseShortcut, PresetsPassUnchanged) {
  for (std::string_view preset : shortcut_presets) EXPECT_EQ(outcome(preset), preset);
}

TEST(DecodeShortcut, ReadsGrammarWithoutTheUsePolicy) {
  std::optional<Shortcut> s = decode_shortcut("ctrl+v");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->ctrl_down());
  EXPECT_EQ(s->key, "V");
  EXPECT_EQ(s->spec(), "Ctrl+V");
  EXPECT_FALSE(decode_shortcut("Ctrl+PageUp"));
}

TEST(DisplayShortcut, NamesCtrlOnceAndLeavesWhatItCannotReadAsWritten) {
  for (auto [spec, shown] :
       {std::pair{"CmdOrCtrl+Shift+V", "Ctrl+Shift+V"}, std::pair{"cmdorctrl+ctrl+alt+f5", "Ctrl+Alt+F5"},
        std::pair{"Super+Alt+K", "Super+Alt+K"}, std::pair{"Ctrl+PageUp", "Ctrl+PageUp"}}) {
    EXPECT_EQ(display_shortcut(spec), shown) << spec;
  }
}

class HotkeyTest : public ::testing::Test {
 protected:
  testing::FakeShortcutService service;
  int presses = 0;
  Hotkey hotkey{service, [this] { ++presses; }};
};

TEST_F(HotkeyTest, ReplacesThePreviousRegistration) {
  ASSERT_TRUE(hotkey.register_window_shortcut("CmdOrCtrl+Shift+V"));
  ASSERT_TRUE(hotkey.register_window_shortcut("Alt+V"));
  EXPECT_EQ(hotkey.current(), "Alt+V");
  EXPECT_EQ(service.active(), std::set<std::string>{"shortcut Alt+V"});
  service.registered.at("shortcut Alt+V")();
  EXPECT_EQ(presses, 1);
}

TEST_F(HotkeyTest, RefusedRegistrationRestoresThePreviousShortcut) {
  ASSERT_TRUE(hotkey.register_window_shortcut("CmdOrCtrl+Shift+V"));
  service.taken.insert("Alt+V");
  Status moved = hotkey.register_window_shortcut("Alt+V");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message, "Alt+V is already used by another app \u2014 pick another.");
  EXPECT_EQ(hotkey.current(), "CmdOrCtrl+Shift+V");
  EXPECT_EQ(service.active(), std::set<std::string>{"shortcut CmdOrCtrl+Shift+V"});
  service.registered.at("shortcut CmdOrCtrl+Shift+V")();
  EXPECT_EQ(presses, 1);
}

TEST_F(HotkeyTest, WhenThePreviousCannotComeBackNoneIsActive) {
  ASSERT_TRUE(hotkey.register_window_shortcut("CmdOrCtrl+Shift+V"));
  service.taken = {"Alt+V", "CmdOrCtrl+Shift+V"};  // grabbed while we let go of it
  EXPECT_FALSE(hotkey.register_window_shortcut("Alt+V"));
  EXPECT_EQ(hotkey.current(), std::nullopt);
  EXPECT_TRUE(service.active().empty());
}

TEST_F(HotkeyTest, AValueTheServiceCannotReadFailsWithItsDescriptionAndChangesNothing) {
  ASSERT_TRUE(hotkey.register_window_shortcut("Alt+V"));
  service.unreadable.insert("Alt+F13");
  service.calls.clear();
  Status moved = hotkey.register_window_shortcut("Alt+F13");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message, "unknown key in Alt+F13");
  EXPECT_TRUE(service.calls.empty());
  EXPECT_EQ(hotkey.current(), "Alt+V");
}

TEST_F(HotkeyTest, AFailedUnregisterDoesNotStopTheNewRegistration) {
  ASSERT_TRUE(hotkey.register_window_shortcut("Alt+V"));
  service.fail_unregister = true;
  EXPECT_TRUE(hotkey.register_window_shortcut("CmdOrCtrl+Alt+V"));
  EXPECT_EQ(hotkey.current(), "CmdOrCtrl+Alt+V");
}

}  // namespace
}  // namespace larkspan
