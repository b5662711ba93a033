#pragma once
// What the frame calls into the main window, the tray and quick paste. The frame
// (setup, the command layer) only calls these; their bodies live with the window, tray
// and quick-paste code. Every function runs on the shell's main thread unless it says
// otherwise.
#include <string_view>

#include "larkspan/result.h"
#include "larkspan/settings.h"
#include "platform/shell.h"

namespace larkspan::desktop {

class App;
class CommandTable;

// Main window.
void open_main_window(App& app);    // tray Open, tray click, a second launch, pick_all
void toggle_main_window(App& app);  // the window shortcut (key down)
void hide_main_window(App& app);    // the plain hide after a paste or a site tool
void on_window_event(App& app, const platform::WindowEvent& event);
// clip_close, clip_drag, clip_win_*.
void register_window_commands(CommandTable& table);

// Tray, built by setup after the watcher starts. The error is the one line put into
// "no system tray (...)".
Status build_tray(App& app);
void on_tray_menu(App& app, std::string_view id);
void on_tray_icon(App& app, const platform::TrayIconEvent& event);
// Shows the paused state on the tray, wherever it was changed: the pause entry's mark
// and the icon's tooltip. Nothing without a tray.
void show_paused_on_tray(App& app, bool paused);

// Quick paste. apply_quick_settings hands the effective settings' quick-paste values
// to the hooks and makes or releases the bubble's page (main thread); start_quick_paste is setup's last part:
// it publishes the channel and starts the worker and the hook thread (the hooks only where the platform can
// show the bubble), and fails only when a thread cannot be started.
void apply_quick_settings(App& app, const Settings& effective);
Status start_quick_paste(App& app);
// What the settings panel is told: the platform can show the bubble and the system
// accepted the keyboard hook.
bool quick_paste_available(App& app);
// pick_fit, pick_choose, pick_cancel, pick_step, pick_hover, pick_all.
void register_pick_commands(CommandTable& table);
// The system asked to close the bubble: the window is already hidden; tell the
// quick-paste worker (Cancel) so its state closes too.
void cancel_bubble(App& app);

// clip_paste, after the text was queued and the main window hidden: gives the keyboard
// focus back to the window that was active when the shortcut showed the main window, waits
// (bounded) until it has it and then, with `paste`, presses the keys that application
// pastes with. Without a remembered window, paste is pressed 180 ms later wherever the
// focus is.
void give_focus_back(App& app, bool paste);

}  // namespace larkspan::desktop
