#pragma once
// The tray icon and its menu. Every function runs on the shell's main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/result.h"
#include "platform/shell.h"

namespace larkspan::desktop {

class App;

// Built by setup after the watcher starts. The error is the one line put into
// "no system tray (...)".
Status build_tray(App& app);
void on_tray_menu(App& app, std::string_view id);
void on_tray_icon(App& app, const platform::TrayIconEvent& event);
// Quit, from the tray, from another copy (larkspan --quit) or from a termination
// signal: the shell ends its loop with status 0 and the program shuts down in order.
void quit_program(App& app);
// Shows the paused state on the tray, wherever it was changed: the pause entry's mark
// and the icon's tooltip. Nothing without a tray.
void show_paused_on_tray(App& app, bool paused);
// Brings the tooltip up to date: paused or not, the sentence of a save that fails, and
// how many copies were skipped since the window was last opened. Nothing without a tray.
void refresh_tray_tooltip(App& app);
// The tooltip's text, one line per thing to tell.
std::string tray_tooltip(bool paused, const std::optional<std::string>& problem, std::uint32_t skipped);

}  // namespace larkspan::desktop
