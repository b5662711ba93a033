#pragma once
// The monitors as the X server's Xinerama extension lists them ("heads"). GTK asks RandR
// alone; a server that joins its outputs through Xinerama only (nested and virtual
// servers, some drivers) then looks to GTK like one monitor as wide as all of them,
// and a window or the bubble centred on that lands across the edge between two.
#include <vector>

#include "platform/shell.h"

namespace larkspan::linux_backend {

// The heads in physical pixels, in the server's order; nothing when the display is not
// an X11 one or Xinerama is not active.
std::vector<platform::Rect> xinerama_heads();

}  // namespace larkspan::linux_backend
