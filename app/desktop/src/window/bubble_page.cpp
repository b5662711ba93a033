#include "window/bubble_page.h"

#include "app/declared_windows.h"

namespace larkspan::desktop {

void keep_bubble_page(App& app, const Settings& effective) {
  if (platform::Window* bubble = app.platform.shell.window(bubble_window_label))
    bubble->set_page_wanted(app.platform.traits.quick_available && effective.quick != "off");
}

}  // namespace larkspan::desktop
