#include "foreground.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "message_pump.h"

namespace larkspan::win32 {
namespace {

platform::NativeWindow native(HWND window) {
  return static_cast<platform::NativeWindow>(reinterpret_cast<std::uintptr_t>(window));
}

TEST(Win32Foreground, ReportsTheFocusedWindowsCaretInScreenPixels) {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"typing here", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 150,
                                  400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ::SetForegroundWindow(window);
  ::SetFocus(window);
  ASSERT_TRUE(::CreateCaret(window, nullptr, 2, 17));
  ASSERT_TRUE(::SetCaretPos(30, 40));
  testing::pump_for(100);

  Win32Foreground foreground;
  ASSERT_EQ(foreground.foreground_window(), native(window));
  auto info = foreground.gui_thread_info(native(window));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->focus, native(window));
  ASSERT_TRUE(info->caret);
  POINT top_left{30, 40};
  ::ClientToScreen(window, &top_left);
  EXPECT_EQ(info->caret->x, top_left.x);
  EXPECT_EQ(info->caret->top, top_left.y);
  EXPECT_EQ(info->caret->bottom, top_left.y + 17);

  RECT r;
  ::GetWindowRect(window, &r);
  EXPECT_EQ(foreground.window_rect(native(window)),
            (platform::Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}));
  // The accessible caret, where the system offers one, is where the caret is.
  if (auto accessible = foreground.accessible_caret(native(window))) {
    EXPECT_EQ(accessible->x, top_left.x);
    EXPECT_EQ(accessible->height, 17);
  }

  ::DestroyCaret();
  ::DestroyWindow(window);
  EXPECT_FALSE(foreground.window_rect(native(window)));
  EXPECT_FALSE(foreground.gui_thread_info(native(window)));
}

}  // namespace
}  // namespace larkspan::win32
