#include "window/hide_after_blur.h"

#include <chrono>

#include "app/app.h"
#include "platform/input.h"
#include "window/main_window.h"

namespace larkspan::desktop {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds first_pause{120};
constexpr milliseconds button_poll{40};
constexpr milliseconds after_release{60};
// A button held longer than this (a stuck button, a very long drag) no longer keeps
// the window. Counted in polls, each of which lasts at least `button_poll`.
constexpr milliseconds button_wait_limit{60'000};

void finish(App& app) {
  platform::Window* window = main_window(app);
  if (!window) return;
  // The user came back, for example by clicking into the window.
  if (yes(window->is_focused())) return;
  if (!yes(window->is_visible())) return;
  (void)window->hide();
  save_window_pos(app);
}

// A press that started in another window (a drag, a selection) ends before the window
// goes away: poll the left button until it is up, then wait a little more.
void wait_for_button(App& app, milliseconds waited) {
  platform::Shell& shell = app.platform.shell;
  if (app.platform.keyboard.is_down(platform::vk::left_button) && waited < button_wait_limit) {
    shell.post_after(button_poll, [&app, waited] { wait_for_button(app, waited + button_poll); });
    return;
  }
  shell.post_after(after_release, [&app] { finish(app); });
}

}  // namespace

void start_hide_after_blur(App& app) {
  app.platform.shell.post_after(first_pause, [&app] { wait_for_button(app, milliseconds{0}); });
}

}  // namespace larkspan::desktop
