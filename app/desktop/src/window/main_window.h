#pragma once
// The main window ("clip"): showing, placing, hiding, floating, and remembering where
// it was. Every function here runs on the shell's main thread.
#include "platform/shell.h"

namespace larkspan::desktop {

class App;
class CommandTable;

// What the frame (setup, the command layer, the tray, quick paste) calls.
void open_main_window(App& app);    // tray Open, tray click, a second launch, pick_all
void toggle_main_window(App& app);  // the window shortcut (key down)
void hide_main_window(App& app);    // the plain hide after a paste or a site tool
void on_window_event(App& app, const platform::WindowEvent& event);
// clip_close, clip_drag, clip_win_*.
void register_window_commands(CommandTable& table);

platform::Window* main_window(App& app);

// Moves the window where `window_at` says, or asks the shell to centre it.
void place_main_window(App& app, platform::Window& window);

// Writes the remembered position to settings.json when the stored `window_at` is
// exactly "last" and a position is held; otherwise it stays in memory.
void save_window_pos(App& app);

// Neither maximised, full screen nor minimised (a question that fails counts as "no").
bool in_normal_state(platform::Window& window);

// Floating: above other windows and without a taskbar button, like a palette; off
// while maximised or full screen, where it behaves as an ordinary window.
void set_floating(platform::Window& window, bool on);

// {"max", "full"}, each false when the shell cannot tell: what the page draws its title
// bar from, answered by the window commands and sent as "clip:window" when it changes.
nlohmann::ordered_json main_window_state(platform::Window& window);

// The system's move of the main window has started: the blur it brings within the next
// moment does not hide the window.
void note_system_move(App& app);

// `position` for `window`, moved where needed so that its bar lies inside the work area
// of a monitor (reachable_position).
platform::PhysicalPosition within_reach(App& app, platform::Window& window,
                                        platform::PhysicalPosition position);
// Moves the main window, when it is shown in its normal state, so that its bar lies
// inside the work area of a monitor (reachable_position): after a move ended off
// screen, or after the monitor it was on went away.
void keep_main_window_reachable(App& app);
// The same once the left button is up: a move by the window manager (or by the page)
// has ended by then. Repeated calls while it waits make one check.
void keep_main_window_reachable_after_release(App& app);

// A state question; an error counts as "no".
inline bool yes(const Result<bool>& answer) { return answer.ok() && *answer; }

}  // namespace larkspan::desktop
