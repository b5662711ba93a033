#pragma once

namespace larkspan::desktop {

class CommandTable;

// update_check and update_open, over the platform's HTTPS client and browser.
void register_update_commands(CommandTable& table);

}  // namespace larkspan::desktop
