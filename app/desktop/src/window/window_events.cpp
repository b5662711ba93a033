// What the windows' own events do: remember the main window's position while it is in
// its normal state and keep it within reach, turn every close into a hide, float the main window when it gets
// the focus and let it hide itself after it loses it.
#include "app/app.h"
#include "app/declared_windows.h"
#include "quick/quick_start.h"
#include "window/hide_after_blur.h"
#include "window/main_window.h"

namespace larkspan::desktop {

void on_window_event(App& app, const platform::WindowEvent& event) {
  if (!app.clip) return;  // events before setup finished have nothing to act on
  platform::Window* window = app.platform.shell.window(event.label);
  if (!window) return;
  const bool is_main = event.label == main_window_label;

  switch (event.kind) {
    case platform::WindowEventKind::CloseRequested:
      // The window is never destroyed while the program runs; it lives on in the tray.
      (void)window->hide();
      if (event.label == bubble_window_label) cancel_bubble(app);
      return;
    case platform::WindowEventKind::Moved:
      if (is_main && in_normal_state(*window)) {
        app.clip->settings.set_window_pos({event.position.x, event.position.y});
        // Wherever the move ends (a drag may throw the window past the screen's edge),
        // the bar stays within reach.
        keep_main_window_reachable_after_release(app);
      }
      return;
    case platform::WindowEventKind::MonitorsChanged:
      if (is_main) keep_main_window_reachable(app);
      return;
    case platform::WindowEventKind::Focused:
      if (is_main && in_normal_state(*window)) set_floating(*window, true);
      return;
    case platform::WindowEventKind::Blurred:
      if (is_main && in_normal_state(*window) && !app.main_window_moving) start_hide_after_blur(app);
      return;
    case platform::WindowEventKind::StateChanged:
      // The page's title bar follows the window as it really is, also when the window
      // manager changed it, or applied the page's own request later than its answer.
      if (is_main) app.events().emit("clip:window", main_window_state(*window), main_window_label);
      return;
    case platform::WindowEventKind::PageLost:
      // No page can show the bubble: no hold starts, and an open one is cancelled.
      if (event.label == bubble_window_label) set_bubble_page_ready(app, false);
      return;
    case platform::WindowEventKind::PageBack:
      if (event.label == bubble_window_label) set_bubble_page_ready(app, true);
      return;
    case platform::WindowEventKind::Resized:
    case platform::WindowEventKind::Other:
      return;
  }
}

}  // namespace larkspan::desktop
