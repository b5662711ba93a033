#include "window/main_window.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/app.h"
#include "app/declared_windows.h"
#include "commands/settings_commands.h"
#include "tray/tray.h"
#include "platform/input.h"
#include "window/placement.h"

namespace larkspan::desktop {

platform::Window* main_window(App& app) { return app.platform.shell.window(main_window_label); }

bool in_normal_state(platform::Window& window) {
  return !yes(window.is_maximized()) && !yes(window.is_fullscreen()) && !yes(window.is_minimized());
}

void set_floating(platform::Window& window, bool on) {
  (void)window.set_always_on_top(on);
  (void)window.set_skip_taskbar(on);
}

nlohmann::ordered_json main_window_state(platform::Window& window) {
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  state["max"] = yes(window.is_maximized());
  state["full"] = yes(window.is_fullscreen());
  return state;
}

void note_system_move(App& app) {
  // A window manager's move grabs the pointer and the keyboard, and the toolkit reports
  // the window blurred while the grab lasts (a plain click on the bar included, where the
  // grab may outlast the press). That blur arrives at once; a second later the mark goes,
  // so a real departure afterwards hides the window as usual.
  constexpr std::chrono::milliseconds grace{1000};
  app.main_window_moving = true;
  const std::uint32_t move = ++app.system_moves;
  app.platform.shell.post_after(grace, [&app, move] {
    if (app.system_moves == move) app.main_window_moving = false;
  });
}

void place_main_window(App& app, platform::Window& window) {
  platform::Shell& shell = app.platform.shell;
  const Settings settings = app.settings();

  PlacementInput input;
  if (auto size = window.outer_size()) input.size = *size;
  if (auto position = window.outer_position()) input.position = *position;
  input.window_at = settings.window_at;
  input.window_pos = settings.window_pos;
  // Asked for every placement: a centred window goes to the monitor under the pointer.
  if (auto pointer = shell.cursor_position()) input.pointer = *pointer;
  if (auto monitors = shell.monitors()) input.monitors = std::move(*monitors);

  if (auto position = main_window_position(input)) (void)window.set_position(*position);
}

platform::PhysicalPosition within_reach(App& app, platform::Window& window,
                                        platform::PhysicalPosition position) {
  auto size = window.outer_size();
  auto monitors = app.platform.shell.monitors();
  if (!size || !monitors) return position;
  const auto scale = window.scale_factor();
  const auto bar = static_cast<std::int64_t>(main_window_bar_height * (scale ? std::max(1.0, *scale) : 1.0));
  return reachable_position(position, *size, bar, *monitors).value_or(position);
}

void keep_main_window_reachable(App& app) {
  platform::Window* window = main_window(app);
  if (!window || !yes(window->is_visible()) || !in_normal_state(*window)) return;
  auto position = window->outer_position();
  if (!position) return;
  if (const platform::PhysicalPosition moved = within_reach(app, *window, *position); moved != *position) {
    (void)window->set_position(moved);
    app.clip->settings.set_window_pos({moved.x, moved.y});
  }
}

namespace {

// Polled rather than waited for: the window manager holds the pointer while it moves the
// window, and the program hears of the release only through the button's state. A button
// held longer than a minute (a stuck one) no longer postpones the check.
constexpr std::chrono::milliseconds reach_poll{50};
constexpr int reach_poll_limit = 1200;

void reach_after_release(App& app, int polls) {
  if (polls < reach_poll_limit && app.platform.keyboard.is_down(platform::vk::left_button)) {
    app.platform.shell.post_after(reach_poll, [&app, polls] { reach_after_release(app, polls + 1); });
    return;
  }
  app.reach_check_pending = false;
  keep_main_window_reachable(app);
}

}  // namespace

void keep_main_window_reachable_after_release(App& app) {
  if (app.reach_check_pending) return;
  app.reach_check_pending = true;
  app.platform.shell.post_after(reach_poll, [&app] { reach_after_release(app, 0); });
}

void save_window_pos(App& app) {
  SettingsServices services = settings_services(app);
  larkspan::save_window_pos(services);
}

namespace {

void show_main_window(App& app, platform::Window& window) {
  place_main_window(app, window);
  (void)window.show();
  (void)window.set_focus();
  // The window shows the latest skipped copy: the tray stops counting them.
  app.clip->history.with([](History& h) { h.mark_refusals_seen(); });
  refresh_tray_tooltip(app);
}

}  // namespace

void open_main_window(App& app) {
  platform::Window* window = main_window(app);
  if (!window) return;
  // Opened from the tray (or a second launch, or the bubble), the active window is the
  // tray's panel or the program itself, not where the user works: a choice then leaves
  // the focus to the system, as it always did. Shown again while still visible, the
  // window the shortcut found stays the one.
  if (!yes(window->is_visible())) app.paste_target = 0;
  show_main_window(app, *window);
}

void toggle_main_window(App& app) {
  platform::Window* window = main_window(app);
  if (!window) return;
  // A minimised window is still visible to the toolkit; the press brings it back instead
  // of hiding it, so that one press is always enough to reach the list.
  if (yes(window->is_visible()) && !yes(window->is_minimized())) {
    (void)window->hide();
    save_window_pos(app);
    return;
  }
  // The window the user was in when pressing the shortcut, for a choice to give the
  // focus back to and paste into.
  if (!yes(window->is_visible())) app.paste_target = app.platform.foreground.foreground_window();
  show_main_window(app, *window);
}

void hide_main_window(App& app) {
  if (platform::Window* window = main_window(app)) (void)window->hide();
}

}  // namespace larkspan::desktop
