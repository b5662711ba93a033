#include "window/hide_after_blur.h"

#include <chrono>

#include "app/app.h"
#include "larkspan/diagnostics.h"
#include "platform/input.h"
#include "window/main_window.h"

namespace larkspan::desktop {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds first_pause{120};
constexpr milliseconds button_poll{40};
constexpr milliseconds after_release{60};
// A button held longer than this (a stuck button, a very long drag) no longer keeps
// the window.
constexpr std::chrono::seconds button_wait_limit{60};

// Runs on the main thread once the waits are over.
void finish(App& app) {
  platform::Window* window = main_window(app);
  if (!window) return;
  // The user came back, for example by clicking into the window.
  if (yes(window->is_focused())) return;
  if (!yes(window->is_visible())) return;
  (void)window->hide();
  save_window_pos(app);
}

}  // namespace

void start_hide_after_blur(App& app) {
  App* self = &app;
  Status started = app.platform.threads.start("hide-after-blur", [self] {
    platform::Threads& threads = self->platform.threads;
    platform::Keyboard& keyboard = self->platform.keyboard;
    threads.sleep(first_pause);

    // A press that started in another window (a drag, a selection) ends before the
    // window goes away. The wait is counted both in slept time and on the steady
    // clock, so it ends whether sleeps are real or simulated.
    const auto noted = std::chrono::steady_clock::now();
    milliseconds slept{0};
    while (keyboard.is_down(platform::vk::left_button) && slept < button_wait_limit &&
           std::chrono::steady_clock::now() - noted < button_wait_limit) {
      threads.sleep(button_poll);
      slept += button_poll;
    }
    threads.sleep(after_release);

    // The window is only asked and hidden on the main thread.
    self->platform.shell.post([self] { finish(*self); });
  });
  if (!started) {
    log_line("the window could not hide itself after losing focus (" + started.error().message +
             ")");
  }
}

}  // namespace larkspan::desktop
