#pragma once
// Other applications' windows on X11: the active window (from the window manager's
// _NET_ACTIVE_WINDOW), the window holding the keyboard focus, rectangles and classes
// (WM_CLASS), activating a window again, and, through AT-SPI 2, the focused text's caret
// and the focused control of a window's process (_NET_WM_PID). X11 itself has no caret
// to ask.
//
// In a Wayland session the active window is None whenever a Wayland application has the
// focus; the class of "no X11 window" (window 0) is then that application's id, when the
// compositor tells it (WaylandSession::focused_app_id), so that a Wayland terminal gets
// its own paste keys too.
#include <chrono>
#include <memory>
#include <mutex>

#include "accessible_focus.h"
#include "platform/foreground.h"
#include "wayland_session.h"
#include "x11_errors.h"

namespace larkspan::linux_backend {

class X11Foreground : public platform::Foreground {
 public:
  std::optional<platform::CursorPosition> cursor_position() override;
  platform::NativeWindow foreground_window() override;
  // The focus is the application window that holds the X input focus; there is no
  // system caret (accessible_caret answers for it).
  std::optional<platform::GuiThreadInfo> gui_thread_info(platform::NativeWindow window) override;
  std::optional<platform::Rect> accessible_caret(platform::NativeWindow window) override;
  std::optional<platform::Rect> accessible_focus_rect(platform::NativeWindow window) override;
  std::optional<platform::Rect> window_rect(platform::NativeWindow window) override;
  void set_foreground_window(platform::NativeWindow window) override;
  std::optional<std::string> window_class(platform::NativeWindow window) override;
  // The Wayland session whose focused application answers for window 0; set once, before
  // any other thread asks.
  void set_wayland(WaylandSession* session) { wayland_ = session; }

 private:
  Display* display();
  // The process that made the window or the nearest ancestor that names one.
  pid_t window_pid(platform::NativeWindow window);
  // The focused accessible of the window's process, asked afresh each time (the anchor
  // search asks it once when the caret is found, up to three times when not). A process
  // that did not answer in time is not asked again for a while: the search would wait for
  // it each time.
  AccessibleFocusAnswer focus_of(platform::NativeWindow window);

  std::mutex mutex_;  // the X connection
  std::unique_ptr<OwnDisplay> display_;
  AccessibleFocus accessible_;

  std::mutex silent_mutex_;
  pid_t silent_pid_ = 0;
  std::chrono::steady_clock::time_point silent_since_;

  WaylandSession* wayland_ = nullptr;
};

}  // namespace larkspan::linux_backend
