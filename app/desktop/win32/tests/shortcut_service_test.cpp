#include "shortcut_service.h"

#include <gtest/gtest.h>

#include <array>

#include "keyboard.h"
#include "message_pump.h"

namespace larkspan::win32 {
namespace {

using testing::pump_for;
using testing::pump_until;

void press(std::initializer_list<std::uint16_t> keys) {
  std::vector<platform::KeyStroke> strokes;
  for (auto k : keys) strokes.push_back({k, true});
  for (auto it = keys.end(); it != keys.begin();) strokes.push_back({*--it, false});
  Win32Keyboard().send(strokes);
}

TEST(HotKeyService, TurnsCanonicalSpecsIntoModifiersAndKeys) {
  auto service = HotKeyService::start();
  ASSERT_TRUE(service);
  struct Case {
    const char* spec;
    UINT modifiers;
    UINT key;
    const char* text;
  } cases[] = {
      {"CmdOrCtrl+Shift+V", MOD_CONTROL | MOD_SHIFT, 'V', "Ctrl+Shift+V"},
      {"Alt+V", MOD_ALT, 'V', "Alt+V"},
      {"CmdOrCtrl+Ctrl+Super+Alt+Shift+F24", MOD_CONTROL | MOD_WIN | MOD_ALT | MOD_SHIFT, VK_F24,
       "Ctrl+Win+Alt+Shift+F24"},
      {"Ctrl+Alt+Backquote", MOD_CONTROL | MOD_ALT, VK_OEM_3, "Ctrl+Alt+Backquote"},
      {"CmdOrCtrl+Shift+Space", MOD_CONTROL | MOD_SHIFT, VK_SPACE, "Ctrl+Shift+Space"},
      {"Alt+7", MOD_ALT, '7', "Alt+7"},
      {"Ctrl+Alt+Delete", MOD_CONTROL | MOD_ALT, VK_DELETE, "Ctrl+Alt+Delete"},
  };
  for (const auto& c : cases) {
    auto value = (*service)->to_value(c.spec);
    ASSERT_TRUE(value) << c.spec;
    EXPECT_EQ(value->modifiers, c.modifiers) << c.spec;
    EXPECT_EQ(value->key, c.key) << c.spec;
    EXPECT_EQ(value->text, c.text);
  }
  EXPECT_FALSE((*service)->to_value("Ctrl+PageUp"));
  EXPECT_FALSE((*service)->to_value("Ctrl+F25"));
}

TEST(HotKeyService, CallsTheHandlerOncePerPressUntilUnregistered) {
  auto service = HotKeyService::start();
  ASSERT_TRUE(service);
  auto value = (*service)->to_value("Ctrl+Alt+K");
  ASSERT_TRUE(value);
  int presses = 0;
  ASSERT_TRUE((*service)->register_shortcut(*value, [&] { ++presses; }));

  press({VK_CONTROL, VK_MENU, 'K'});
  EXPECT_TRUE(pump_until([&] { return presses == 1; }));
  pump_for(100);
  EXPECT_EQ(presses, 1);     // not again on the release
  press({VK_CONTROL, 'K'});  // another combination
  pump_for(100);
  EXPECT_EQ(presses, 1);

  ASSERT_TRUE((*service)->unregister_shortcut(*value));
  press({VK_CONTROL, VK_MENU, 'K'});
  pump_for(200);
  EXPECT_EQ(presses, 1);
}

TEST(HotKeyService, ACombinationTakenElsewhereIsReportedAsAlreadyRegistered) {
  auto first = HotKeyService::start();
  auto second = HotKeyService::start();
  ASSERT_TRUE(first && second);
  auto value = (*first)->to_value("Ctrl+Alt+J");
  ASSERT_TRUE(value);
  ASSERT_TRUE((*first)->register_shortcut(*value, [] {}));
  Status taken = (*second)->register_shortcut(*value, [] {});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message, "HotKey already registered: Ctrl+Alt+J");
  ASSERT_TRUE((*first)->unregister_shortcut(*value));
  EXPECT_TRUE((*second)->register_shortcut(*value, [] {}));
}

}  // namespace
}  // namespace larkspan::win32
