#pragma once
// What the frame (setup, the command layer, the window events) calls into quick paste.
// Every function runs on the shell's main thread.
#include <string>
#include <string_view>

#include "larkspan/result.h"
#include "larkspan/settings.h"

namespace larkspan::desktop {

class App;
class CommandTable;

// Hands the effective settings' quick-paste values to the hooks and makes or releases
// the bubble's page.
void apply_quick_settings(App& app, const Settings& effective);
// `caret_everywhere`: switches the desktop's accessibility on when the setting is on,
// and off again when it goes off. Main thread only.
void apply_caret_everywhere(App& app, bool on);
// Setup's last part: publishes the hook → worker queue and starts the worker and the
// hook thread (the hooks only where the platform can show the bubble); fails only when a
// thread cannot be started.
Status start_quick_paste(App& app);
// What the settings panel is told: the platform can show the bubble and the system
// accepted the keyboard hook.
bool quick_paste_available(App& app);
// The sentence the settings panel shows about quick paste: why it turned itself off, or
// the platform's note on where it works.
std::string quick_paste_note(App& app);
inline constexpr std::string_view quick_taken_elsewhere_note =
    "Quick paste has turned itself off: another program holds Ctrl+V for the whole screen, so both would "
    "answer it. Free Ctrl+V in that program and start Larkspan again to use quick paste.";
// pick_fit, pick_choose, pick_cancel, pick_step, pick_hover, pick_all.
void register_pick_commands(CommandTable& table);
// The system asked to close the bubble: the window is already hidden; tell the
// quick-paste worker (Cancel) so its state closes too.
void cancel_bubble(App& app);
// The bubble's page is gone (its web engine ended) or back.
void set_bubble_page_ready(App& app, bool ready);

}  // namespace larkspan::desktop
