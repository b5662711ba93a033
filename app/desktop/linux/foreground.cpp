#include "foreground.h"

#include "x11.h"

namespace larkspan::linux_backend {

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

}  // namespace larkspan::linux_backend
