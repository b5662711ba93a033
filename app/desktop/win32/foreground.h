#pragma once
// Questions about other applications' windows: the foreground window, its GUI thread's
// focus and caret, its accessible caret, its rectangle; and giving it the focus back.
#include "platform/foreground.h"

namespace larkspan::win32 {

class Win32Foreground final : public platform::Foreground {
 public:
  std::optional<platform::CursorPosition> cursor_position() override;
  platform::NativeWindow foreground_window() override;
  std::optional<platform::GuiThreadInfo> gui_thread_info(platform::NativeWindow window) override;
  std::optional<platform::Rect> accessible_caret(platform::NativeWindow window) override;
  std::optional<platform::Rect> window_rect(platform::NativeWindow window) override;
  void set_foreground_window(platform::NativeWindow window) override;
};

}  // namespace larkspan::win32
