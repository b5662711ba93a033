#include "foreground.h"

#include "x11.h"

namespace larkspan::linux_backend {
namespace {

// How long the worker waits for an application's accessibility answer (they take a few
// milliseconds; a hung application only delays the bubble this long).
constexpr std::chrono::milliseconds accessibility_limit{1000};
// How long a process that did not answer in time is left alone.
constexpr std::chrono::seconds silent_pause{5};

bool has_property(Display* d, Window window, Atom property) {
  int count = 0;
  Atom* atoms = XListProperties(d, window, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || atoms[i] == property;
  if (atoms != nullptr) XFree(atoms);
  return found;
}

Window parent_of(Display* d, Window window) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, window, &root, &parent, &children, &count)) return None;
  if (children != nullptr) XFree(children);
  return parent == root ? None : parent;
}

}  // namespace

Display* X11Foreground::display() {
  if (!display_) display_ = std::make_unique<OwnDisplay>();
  return display_->get();
}

std::optional<platform::CursorPosition> X11Foreground::cursor_position() {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr) return std::nullopt;
  Window root = None, child = None;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int buttons = 0;
  // Root coordinates are the screen's own pixels: no scale to apply.
  if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &root_x, &root_y, &x, &y, &buttons)) {
    return std::nullopt;
  }
  return platform::CursorPosition{static_cast<double>(root_x), static_cast<double>(root_y)};
}

platform::NativeWindow X11Foreground::foreground_window() {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr) return 0;
  Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  platform::NativeWindow window = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (type == XA_WINDOW && format == 32 && count == 1) {
      window = static_cast<platform::NativeWindow>(*reinterpret_cast<unsigned long*>(data));
    }
    XFree(data);
  }
  return window;
}

std::optional<platform::Rect> X11Foreground::window_rect(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, static_cast<Window>(window), &attributes)) return std::nullopt;
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(d, static_cast<Window>(window), DefaultRootWindow(d), 0, 0, &x, &y, &child);
  XSync(d, False);
  if (display_->take_error() != 0) return std::nullopt;
  return platform::Rect{x, y, attributes.width, attributes.height};
}

void X11Foreground::set_foreground_window(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr || window == 0) return;
  // Asks the window manager, as a pager would (source indication 2).
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(d, False);
  display_->take_error();
}

std::optional<std::string> X11Foreground::window_class(platform::NativeWindow window) {
  if (window == 0) return wayland_ != nullptr ? wayland_->focused_app_id() : std::nullopt;
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr || window == 0) return std::nullopt;
  XClassHint hint{};
  std::optional<std::string> found;
  if (XGetClassHint(d, static_cast<Window>(window), &hint) != 0) {
    // The class part names the application ("XTerm"); some set only the instance part.
    if (hint.res_class != nullptr && *hint.res_class != '\0') {
      found = hint.res_class;
    } else if (hint.res_name != nullptr) {
      found = hint.res_name;
    }
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
  }
  XSync(d, False);
  if (display_->take_error() != 0) return std::nullopt;
  return found;
}

std::optional<platform::GuiThreadInfo> X11Foreground::gui_thread_info(platform::NativeWindow) {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr) return std::nullopt;
  Window focus = None;
  int revert_to = 0;
  XGetInputFocus(d, &focus, &revert_to);
  platform::GuiThreadInfo info;
  // The toolkit may focus a child of its window: walk up to the application's window
  // (the one the window manager marked with WM_STATE).
  const Atom wm_state = XInternAtom(d, "WM_STATE", False);
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 16; ++depth) {
    if (has_property(d, focus, wm_state)) {
      info.focus = static_cast<platform::NativeWindow>(focus);
      break;
    }
    focus = parent_of(d, focus);
  }
  XSync(d, False);
  if (display_->take_error() != 0) info.focus = 0;  // gone meanwhile
  return info;
}

pid_t X11Foreground::window_pid(platform::NativeWindow window) {
  std::lock_guard lock(mutex_);
  Display* d = display();
  if (d == nullptr || window == 0) return 0;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  pid_t pid = 0;
  Window w = static_cast<Window>(window);
  for (int depth = 0; w != None && pid == 0 && depth < 16; ++depth) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
      if (type == XA_CARDINAL && format == 32 && count == 1)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
      XFree(data);
    }
    if (pid == 0) w = parent_of(d, w);
  }
  XSync(d, False);
  if (display_->take_error() != 0) return 0;
  return pid;
}

AccessibleFocusAnswer X11Foreground::focus_of(platform::NativeWindow window) {
  const pid_t pid = window_pid(window);
  if (pid <= 0) return {};
  {
    std::lock_guard lock(silent_mutex_);
    if (pid == silent_pid_ && std::chrono::steady_clock::now() - silent_since_ < silent_pause) return {};
  }
  // No lock is held while the main thread answers: it may be asking this object too.
  std::optional<AccessibleFocusAnswer> found = accessible_.ask(pid, accessibility_limit);
  if (found) return *found;
  std::lock_guard lock(silent_mutex_);
  silent_pid_ = pid;
  silent_since_ = std::chrono::steady_clock::now();
  return {};
}

std::optional<platform::Rect> X11Foreground::accessible_caret(platform::NativeWindow window) {
  return focus_of(window).caret;
}

std::optional<platform::Rect> X11Foreground::accessible_focus_rect(platform::NativeWindow window) {
  return focus_of(window).extents;
}

}  // namespace larkspan::linux_backend
