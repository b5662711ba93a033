#include "x11_errors.h"

#include <map>
#include <mutex>

namespace larkspan::linux_backend {

namespace {

std::mutex registry_mutex;
std::map<Display*, int>& registry() {
  static std::map<Display*, int> displays;
  return displays;
}
XErrorHandler previous_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(registry_mutex);
    auto found = registry().find(display);
    if (found != registry().end()) {
      found->second = event->error_code;
      return 0;
    }
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

}  // namespace

void install_x11_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] { previous_handler = XSetErrorHandler(on_x_error); });
}

OwnDisplay::OwnDisplay() {
  install_x11_error_handler();
  display_ = XOpenDisplay(nullptr);
  if (display_ != nullptr) {
    std::lock_guard lock(registry_mutex);
    registry()[display_] = 0;
  }
}

OwnDisplay::~OwnDisplay() {
  if (display_ == nullptr) return;
  XCloseDisplay(display_);
  std::lock_guard lock(registry_mutex);
  registry().erase(display_);
}

int OwnDisplay::take_error() {
  std::lock_guard lock(registry_mutex);
  auto found = registry().find(display_);
  if (found == registry().end()) return 0;
  int code = found->second;
  found->second = 0;
  return code;
}

}  // namespace larkspan::linux_backend
