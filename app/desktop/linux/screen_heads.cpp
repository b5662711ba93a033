#include "screen_heads.h"

#include "x11.h"

#include <algorithm>
#include <cstdint>

namespace larkspan::linux_backend {

std::vector<platform::Rect> xinerama_heads() {
  std::vector<platform::Rect> heads;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return heads;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  int event_base = 0, error_base = 0;
  if (!XineramaQueryExtension(x, &event_base, &error_base) || !XineramaIsActive(x)) return heads;
  int count = 0;
  XineramaScreenInfo* screens = XineramaQueryScreens(x, &count);
  if (screens == nullptr) return heads;
  for (int i = 0; i < count; ++i) {
    if (screens[i].width > 0 && screens[i].height > 0)
      heads.push_back(
          platform::Rect{screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
  }
  XFree(screens);
  return heads;
}

}  // namespace larkspan::linux_backend
