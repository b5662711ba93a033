#pragma once
// The focused text and its caret, as other applications report them through AT-SPI 2
// (the accessibility bus): X11 has no system caret to ask, so this is where the
// quick-paste bubble learns where the user types.
//
// libatspi keeps its connection and caches without locks and dispatches on GLib's
// default main context, which GTK's own accessibility bridge in this process shares.
// So every libatspi call is made on the main thread; another thread's question is handed
// to it and waited for (`ask`), for a bounded time.
//
// Nothing here turns accessibility on for anyone: GTK applications answer by default,
// others only when the user has switched accessibility on for them.
#include <atspi/atspi.h>
#include <sys/types.h>

#include <chrono>
#include <optional>

#include "platform/shell.h"

namespace larkspan::linux_backend {

// What the focused accessible of one process says, screen pixels.
struct AccessibleFocusAnswer {
  std::optional<platform::Rect> caret;    // the text caret: left, top, width, height
  std::optional<platform::Rect> extents;  // the focused control itself
};

class AccessibleFocus {
 public:
  AccessibleFocus() = default;
  ~AccessibleFocus();
  AccessibleFocus(const AccessibleFocus&) = delete;
  AccessibleFocus& operator=(const AccessibleFocus&) = delete;

  // The focused accessible of process `pid`, asked on the main thread; from any thread.
  // An empty answer when the process has no focused accessible (or there is no
  // accessibility bus); nothing at all when no answer came within `limit`.
  std::optional<AccessibleFocusAnswer> ask(pid_t pid, std::chrono::milliseconds limit);

 private:
  // Main thread only, from here on.
  AccessibleFocusAnswer answer(pid_t pid);
  void start_watching();
  AtspiAccessible* focused_of(pid_t pid);
  static void on_focus_event(AtspiEvent* event, void* self);

  bool started_ = false;
  bool usable_ = false;
  AtspiEventListener* listener_ = nullptr;
  AtspiAccessible* focused_ = nullptr;  // the last accessible that reported the focus
};

}  // namespace larkspan::linux_backend
