#include "keyboard.h"

#include <gtest/gtest.h>

#include <array>

#include "key_recorder.h"
#include "paste/key_injection.h"

namespace larkspan::win32 {
namespace {

using testing::KeyRecorder;
using testing::RecordedKey;

constexpr DWORD kCtrl = VK_CONTROL;
constexpr DWORD kV = 0x56;

TEST(KeyboardInput, IsAPlainKeyboardRecordWithTheProgramsMark) {
  const INPUT press = keyboard_input({0x56, true});
  EXPECT_EQ(press.type, static_cast<DWORD>(INPUT_KEYBOARD));
  EXPECT_EQ(press.ki.wVk, 0x56);
  EXPECT_EQ(press.ki.wScan, 0);
  EXPECT_EQ(press.ki.dwFlags, 0u);
  EXPECT_EQ(press.ki.time, 0u);
  EXPECT_EQ(press.ki.dwExtraInfo, own_input_mark);
  EXPECT_EQ(keyboard_input({VK_CONTROL, false}).ki.dwFlags, static_cast<DWORD>(KEYEVENTF_KEYUP));
}

TEST(KeyInjection, SendCtrlVArrivesAsFourInjectedEventsInOrder) {
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.hooked());
  Win32Keyboard keyboard;
  EXPECT_TRUE(desktop::send_ctrl_v(keyboard));
  EXPECT_EQ(recorder.wait_for(4), (std::vector<RecordedKey>{
                                      {kCtrl, true, true, own_input_mark},
                                      {kV, true, true, own_input_mark},
                                      {kV, false, true, own_input_mark},
                                      {kCtrl, false, true, own_input_mark},
                                  }));
}

TEST(KeyInjection, SendVIsVPressAndRelease) {
  KeyRecorder recorder;
  Win32Keyboard keyboard;
  desktop::send_v(keyboard);
  EXPECT_EQ(recorder.wait_for(2),
            (std::vector<RecordedKey>{{kV, true, true, own_input_mark}, {kV, false, true, own_input_mark}}));
}

TEST(KeyInjection, PasteNowLeavesAHeldCtrlAlone) {
  Win32Keyboard keyboard;
  {
    KeyRecorder recorder;
    ASSERT_FALSE(keyboard.is_down(VK_CONTROL));
    desktop::paste_now(keyboard);
    EXPECT_EQ(recorder.wait_for(4).size(), 4u);
  }
  const std::array<platform::KeyStroke, 1> hold_ctrl{{{VK_CONTROL, true}}};
  const std::array<platform::KeyStroke, 1> let_go{{{VK_CONTROL, false}}};
  ASSERT_EQ(keyboard.send(hold_ctrl), 1u);
  EXPECT_TRUE(keyboard.is_down(VK_CONTROL));
  {
    KeyRecorder recorder;
    desktop::paste_now(keyboard);
    EXPECT_EQ(recorder.wait_for(2), (std::vector<RecordedKey>{{kV, true, true, own_input_mark},
                                                              {kV, false, true, own_input_mark}}));
  }
  keyboard.send(let_go);
  EXPECT_FALSE(keyboard.is_down(VK_CONTROL));
}

TEST(Win32Keyboard, DoubleClickTimeIsTheSystems) {
  EXPECT_EQ(Win32Keyboard().double_click_ms(), ::GetDoubleClickTime());
}

}  // namespace
}  // namespace larkspan::win32
