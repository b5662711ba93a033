#pragma once
// Xlib reports protocol errors through one process-wide handler, and its default handler
// ends the process. The backend's own connections (clipboard, key injection) expect
// errors in ordinary use (a requestor window that vanished, a refused conversion), so
// each registers here: errors on a registered connection are recorded and otherwise
// ignored; errors on any other connection (the toolkit's) go to the handler that was
// installed before.
#include "x11.h"

namespace larkspan::linux_backend {

// Installs the handler (once; later calls do nothing). Call it after the toolkit has
// opened its display, so that its handler is the one errors are passed on to.
void install_x11_error_handler();

// An Xlib connection of this backend, closed on destruction; its errors are tolerated.
class OwnDisplay {
 public:
  // Opens the display named by $DISPLAY; check `get()` for nullptr.
  OwnDisplay();
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  Display* get() const { return display_; }
  // The error code of the last error on this connection since the last call (0: none).
  // Call XSync first to be sure every request has been answered.
  int take_error();

 private:
  Display* display_ = nullptr;
};

}  // namespace larkspan::linux_backend
