#include "window/main_window.h"
#include "quick/quick_start.h"
#include "commands/command_table.h"
#include "commands/history_commands.h"
#include "commands/settings_commands.h"
#include "update/update_commands.h"

namespace larkspan::desktop {

void register_commands(CommandTable& table) {
  register_history_commands(table);
  register_settings_commands(table);
  register_update_commands(table);
  register_window_commands(table);
  register_pick_commands(table);
}

}  // namespace larkspan::desktop
