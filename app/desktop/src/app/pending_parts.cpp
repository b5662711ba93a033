// Provisional bodies of handlers.h for quick paste, which is not built yet: its
// settings are accepted and ignored, no hook or worker thread starts, and the pick
// commands answer that they are not available. The quick-paste code removes each
// function from here as it takes it over.
#include "app/app.h"
#include "app/handlers.h"

namespace larkspan::desktop {

void apply_quick_settings(const Settings&) {}

Status start_quick_paste(App&) { return {}; }

void cancel_bubble(App&) {}

void register_pick_commands(CommandTable& table) {
  for (const char* name :
       {"pick_fit", "pick_choose", "pick_cancel", "pick_step", "pick_hover", "pick_all"}) {
    table.add(name, [](const CommandCall& call) -> CommandResult {
      return Error{"The command " + call.args.command() + " is not available in this version."};
    });
  }
}

}  // namespace larkspan::desktop
