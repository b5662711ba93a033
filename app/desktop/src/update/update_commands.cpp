// The update check on demand: one GET of the site's version file through the
// platform's HTTPS client, and opening the product page in the browser.
#include "update/update_commands.h"

#include "app/app.h"
#include "commands/command_table.h"
#include "larkspan/update.h"

namespace larkspan::desktop {
namespace {

CommandResult update_check_command(const CommandCall& call) { return update_check(call.app.platform.http); }

CommandResult update_open_command(const CommandCall& call) {
  return nlohmann::ordered_json(update_open(call.app.platform.browser));
}

}  // namespace

void register_update_commands(CommandTable& table) {
  // Blocks for at most the request's own 12-second limit.
  table.add("update_check", update_check_command, CommandRuns::OnItsOwnThread);
  // Waits while the browser starts (at most the launcher's grace period).
  table.add("update_open", update_open_command, CommandRuns::OnItsOwnThread);
}

}  // namespace larkspan::desktop
