#pragma once
// Questions about other applications' windows, for placing the quick-paste bubble at the
// text cursor and giving the focus back before a paste. Windows are opaque handles.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/shell.h"

namespace larkspan::platform {

// Another application's window; 0 is "none".
using NativeWindow = std::uint64_t;

// Where a text cursor is: its left edge, top and bottom, physical screen pixels.
struct CaretAnchor {
  std::int32_t x = 0;
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  bool operator==(const CaretAnchor&) const = default;
};

// What the GUI thread of a window reports: its focused control and its system caret
// (already converted to screen pixels; absent when there is none or it is empty).
struct GuiThreadInfo {
  NativeWindow focus = 0;
  std::optional<CaretAnchor> caret;
};

// Asked on the quick-paste worker thread (and on the main thread): every backend answers
// from any thread, with a connection to the system of its own where it needs one.
class Foreground {
 public:
  virtual ~Foreground() = default;
  // The mouse pointer, physical pixels; nothing when it cannot be had.
  virtual std::optional<CursorPosition> cursor_position() = 0;
  virtual NativeWindow foreground_window() = 0;
  virtual std::optional<GuiThreadInfo> gui_thread_info(NativeWindow window) = 0;
  // Where the window's accessibility interface says its caret is (left, top, width,
  // height in screen pixels), as reported; nothing when the question fails. The program
  // decides whether the answer is usable.
  virtual std::optional<Rect> accessible_caret(NativeWindow window) = 0;
  virtual std::optional<Rect> window_rect(NativeWindow window) = 0;
  // Where the window's focused control is (screen pixels), as accessibility reports it,
  // for a system whose controls are no windows of their own (X11); nothing where the
  // focused control is a window (`GuiThreadInfo::focus`) or cannot be asked.
  virtual std::optional<Rect> accessible_focus_rect(NativeWindow) { return std::nullopt; }
  // Best effort; the result is not looked at. The window is asked to take the keyboard
  // focus as well; foreground_window tells when it has.
  virtual void set_foreground_window(NativeWindow window) = 0;
  // The class the window's application gives it (X11's WM_CLASS class part), which tells
  // which keys paste there; nothing where the system has none to offer or the window is
  // gone. For window 0 ("no window foreground_window can name"), the class of whatever
  // has the keyboard focus outside the windows this interface reaches, when the system
  // can tell (a Wayland application seen from XWayland).
  virtual std::optional<std::string> window_class(NativeWindow) { return std::nullopt; }
};

}  // namespace larkspan::platform
