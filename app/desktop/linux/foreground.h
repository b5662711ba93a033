#pragma once
// Other applications' windows on X11. Only what the program can use without quick
// paste: the active window (from the window manager's _NET_ACTIVE_WINDOW), its
// rectangle and class (WM_CLASS), and activating a window again. There is no caret
// interface to ask.
//
// In a Wayland session the active window is None whenever a Wayland application has the
// focus; the class of "no X11 window" (window 0) is then that application's id, when the
// compositor tells it (WaylandSession::focused_app_id), so that a Wayland terminal gets
// its own paste keys too.
#include <memory>
#include <mutex>

#include "platform/foreground.h"
#include "wayland_session.h"
#include "x11_errors.h"

namespace larkspan::linux_backend {

class X11Foreground : public platform::Foreground {
 public:
  std::optional<platform::CursorPosition> cursor_position() override;
  platform::NativeWindow foreground_window() override;
  std::optional<platform::GuiThreadInfo> gui_thread_info(platform::NativeWindow) override {
    return std::nullopt;
  }
  std::optional<platform::Rect> accessible_caret(platform::NativeWindow) override { return std::nullopt; }
  std::optional<platform::Rect> window_rect(platform::NativeWindow window) override;
  void set_foreground_window(platform::NativeWindow window) override;
  std::optional<std::string> window_class(platform::NativeWindow window) override;
  // The Wayland session whose focused application answers for window 0; set once, before
  // any other thread asks.
  void set_wayland(WaylandSession* session) { wayland_ = session; }

 private:
  Display* display();
  std::mutex mutex_;
  std::unique_ptr<OwnDisplay> display_;
  WaylandSession* wayland_ = nullptr;
};

}  // namespace larkspan::linux_backend
