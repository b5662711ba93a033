// The commands the main window's page calls from its own title bar: close (hide), move,
// minimise, maximise, full screen and the state it draws its buttons from. Each acts on
// the window whose page called it.
#include <string>

#include "app/app.h"
#include "app/declared_windows.h"
#include "commands/command_table.h"
#include "window/main_window.h"

namespace larkspan::desktop {
namespace {

using Json = nlohmann::ordered_json;

Result<platform::Window*> calling_window(const CommandCall& call) {
  if (call.from.empty()) return Error{"The window that called " + call.args.command() + " is not known."};
  platform::Window* window = call.app.platform.shell.window(call.from);
  if (!window) return Error{"There is no window named " + shown_name(call.from) + "."};
  return window;
}

Json window_state(platform::Window& window) { return main_window_state(window); }

// Runs `body` on the calling window, or fails with the reason it cannot be named.
template <class Body>
CommandHandler on_calling_window(Body body) {
  return [body](const CommandCall& call) -> CommandResult {
    auto window = calling_window(call);
    if (!window) return window.error();
    return body(call, **window);
  };
}

CommandResult clip_close(const CommandCall&, platform::Window& window) {
  (void)window.hide();  // the plain hide: the position is not saved
  return Json(nullptr);
}

CommandResult clip_drag(const CommandCall& call, platform::Window& window) {
  const bool started = window.start_dragging().ok();
  if (started && call.from == main_window_label) note_system_move(call.app);
  return Json(started);
}

CommandResult clip_win_pos(const CommandCall&, platform::Window& window) {
  auto position = window.outer_position();
  auto scale = window.scale_factor();
  Json answer = Json::object();
  answer["x"] = position ? position->x : 0;
  answer["y"] = position ? position->y : 0;
  answer["scale"] = scale ? *scale : 1.0;
  return answer;
}

CommandResult clip_win_move(const CommandCall& call, platform::Window& window) {
  auto x = call.args.int32("x");
  if (!x) return x.error();
  auto y = call.args.int32("y");
  if (!y) return y.error();
  // The page's own move follows the pointer's travel: never past where the bar could
  // still be caught again.
  (void)window.set_position(within_reach(call.app, window, {*x, *y}));
  return Json(nullptr);
}

CommandResult clip_win_min(const CommandCall&, platform::Window& window) {
  // A taskbar button first, so the window can be restored from there; always on top is
  // left as it was.
  (void)window.set_skip_taskbar(false);
  (void)window.minimize();
  return Json(nullptr);
}

CommandResult clip_win_max(const CommandCall&, platform::Window& window) {
  if (yes(window.is_fullscreen())) (void)window.set_fullscreen(false);
  if (yes(window.is_maximized())) {
    (void)window.unmaximize();
    set_floating(window, true);
  } else {
    set_floating(window, false);
    (void)window.maximize();
  }
  (void)window.set_focus();
  return window_state(window);
}

CommandResult clip_win_full(const CommandCall&, platform::Window& window) {
  if (yes(window.is_fullscreen())) {
    (void)window.set_fullscreen(false);
    // Back to maximised it stays an ordinary window; back to normal it floats again.
    if (!yes(window.is_maximized())) set_floating(window, true);
  } else {
    set_floating(window, false);
    (void)window.set_fullscreen(true);
  }
  (void)window.set_focus();
  return window_state(window);
}

CommandResult clip_win_state(const CommandCall&, platform::Window& window) { return window_state(window); }

}  // namespace

void register_window_commands(CommandTable& table) {
  table.add("clip_close", on_calling_window(clip_close));
  table.add("clip_drag", on_calling_window(clip_drag));
  table.add("clip_win_pos", on_calling_window(clip_win_pos));
  table.add("clip_win_move", on_calling_window(clip_win_move));
  table.add("clip_win_min", on_calling_window(clip_win_min));
  table.add("clip_win_max", on_calling_window(clip_win_max));
  table.add("clip_win_full", on_calling_window(clip_win_full));
  table.add("clip_win_state", on_calling_window(clip_win_state));
}

}  // namespace larkspan::desktop
