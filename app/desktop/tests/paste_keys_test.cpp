// Which keys paste in the target application: Ctrl+V, except in the terminals, which
// take Ctrl+V as "insert the next key literally".
#include "paste/paste_keys.h"

#include <gtest/gtest.h>

#include "quick_fakes.h"

#include <string>
#include <vector>

namespace larkspan::desktop {
namespace {

namespace vk = platform::vk;

TEST(PasteKeys, ByWindowClass) {
  struct Case {
    const char* window_class;
    PasteKeys keys;
  };
  // As the applications name their windows (WM_CLASS), in their own case.
  const std::vector<Case> cases = {
      {"XTerm", PasteKeys::ShiftInsert},
      {"UXTerm", PasteKeys::ShiftInsert},
      {"URxvt", PasteKeys::ShiftInsert},
      {"Gnome-terminal", PasteKeys::CtrlShiftV},
      {"Xfce4-terminal", PasteKeys::CtrlShiftV},
      {"konsole", PasteKeys::CtrlShiftV},
      {"Tilix", PasteKeys::CtrlShiftV},
      {"Terminator", PasteKeys::CtrlShiftV},
      {"Alacritty", PasteKeys::CtrlShiftV},
      {"kitty", PasteKeys::CtrlShiftV},
      {"foot", PasteKeys::CtrlShiftV},
      {"st-256color", PasteKeys::CtrlShiftV},
      {"Lxterminal", PasteKeys::CtrlShiftV},
      {"Mate-terminal", PasteKeys::CtrlShiftV},
      {"qterminal", PasteKeys::CtrlShiftV},
      {"org.wezfurlong.wezterm", PasteKeys::CtrlShiftV},
      // Everything else pastes with Ctrl+V, a class merely containing a terminal's name
      // included.
      {"Mousepad", PasteKeys::CtrlV},
      {"Chromium", PasteKeys::CtrlV},
      {"xterm-notes", PasteKeys::CtrlV},
      {"", PasteKeys::CtrlV},
  };
  for (const Case& c : cases) EXPECT_EQ(paste_keys_for(c.window_class), c.keys) << c.window_class;
}

// Never the program's own shortcut nor the binding the README recommends: a terminal
// whose keys are taken pastes with Shift+Insert, and reads PRIMARY with it; only then is
// PRIMARY written.
TEST(PasteKeys, NeverTheProgramsOwnShortcut) {
  struct Case {
    const char* window_class;
    const char* own_shortcut;
    PasteKeys keys;
    bool from_primary;
  };
  const std::vector<Case> cases = {
      {"foot", "CmdOrCtrl+Shift+V", PasteKeys::ShiftInsert, true},
      {"Gnome-terminal", "Ctrl+Shift+V", PasteKeys::ShiftInsert, true},
      {"foot", "Super+V", PasteKeys::CtrlShiftV, false},
      {"foot", "Ctrl+Alt+V", PasteKeys::CtrlShiftV, false},
      {"XTerm", "CmdOrCtrl+Shift+V", PasteKeys::ShiftInsert, true},
      {"XTerm", "Super+V", PasteKeys::ShiftInsert, true},
      {"Mousepad", "CmdOrCtrl+Shift+V", PasteKeys::CtrlV, false},
      {"Mousepad", "Super+V", PasteKeys::CtrlV, false},
      // Where Ctrl+V itself were the shortcut, GTK and Qt paste the clipboard with
      // Shift+Insert: not from PRIMARY.
      {"Mousepad", "Ctrl+V", PasteKeys::ShiftInsert, false},
  };
  for (const Case& c : cases) {
    const PasteKeys keys = paste_keys_for(c.window_class, c.own_shortcut);
    EXPECT_EQ(keys, c.keys) << c.window_class << " with " << c.own_shortcut;
    EXPECT_EQ(pastes_from_primary(c.window_class, keys), c.from_primary) << c.window_class;
  }
}

std::string spelled(PasteKeys keys) {
  std::string out;
  for (const platform::KeyStroke& s : paste_strokes(keys)) {
    out += s.down ? '+' : '-';
    out += s.vk == vk::control ? "Ctrl" : s.vk == vk::shift ? "Shift" : s.vk == vk::insert ? "Ins" : "V";
    out += ' ';
  }
  return out;
}

TEST(PasteKeys, ModifiersGoDownFirstAndUpLast) {
  EXPECT_EQ(spelled(PasteKeys::CtrlV), "+Ctrl +V -V -Ctrl ");
  EXPECT_EQ(spelled(PasteKeys::CtrlShiftV), "+Ctrl +Shift +V -V -Shift -Ctrl ");
  EXPECT_EQ(spelled(PasteKeys::ShiftInsert), "+Shift +Ins -Ins -Shift ");
}

std::string spelled(const std::vector<platform::KeyStroke>& strokes) {
  std::string out;
  for (const platform::KeyStroke& s : strokes) {
    out += s.down ? '+' : '-';
    out += s.vk == vk::control ? "Ctrl" : s.vk == vk::shift ? "Shift" : s.vk == vk::insert ? "Ins" : "V";
    out += ' ';
  }
  return out;
}

// A choice in the bubble made while the user still holds Ctrl (a digit during the hold)
// must neither add a second Ctrl nor leave the user's Ctrl released in the application.
TEST(PasteKeys, PressedWhileTheUserMayHoldCtrl) {
  struct Case {
    PasteKeys keys;
    bool ctrl_held;
    const char* sent;
  };
  const std::vector<Case> cases = {
      {PasteKeys::CtrlV, false, "+Ctrl +V -V -Ctrl "},
      {PasteKeys::CtrlV, true, "+V -V "},
      {PasteKeys::CtrlShiftV, false, "+Ctrl +Shift +V -V -Shift -Ctrl "},
      {PasteKeys::CtrlShiftV, true, "+Shift +V -V -Shift "},
      {PasteKeys::ShiftInsert, false, "+Shift +Ins -Ins -Shift "},
      {PasteKeys::ShiftInsert, true, "-Ctrl +Shift +Ins -Ins -Shift +Ctrl "},
  };
  for (const Case& c : cases) {
    quick::testing::FakeKeys keyboard;
    press_paste_keys(keyboard, c.keys, c.ctrl_held);
    ASSERT_EQ(keyboard.batches.size(), 1u);
    EXPECT_EQ(spelled(keyboard.batches[0]), c.sent) << static_cast<int>(c.keys) << " " << c.ctrl_held;
  }
}

}  // namespace
}  // namespace larkspan::desktop
