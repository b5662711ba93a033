#pragma once
#include "larkspan/settings_change.h"

namespace larkspan::desktop {
class App;
class CommandTable;

// What a settings change reaches in the running program.
SettingsServices settings_services(App& app);

// settings_get, settings_set, autostart_set, clip_open.
void register_settings_commands(CommandTable& table);
}  // namespace larkspan::desktop
