// Provisional bodies of handlers.h for quick paste, which is not built yet: its
// settings are accepted and ignored, no hook or worker thread starts, and the pick
// commands answer that they are not available. The quick-paste code removes each
// function from here as it takes it over.
#include "app/app.h"
#include "app/handlers.h"

namespace larkspan::desktop {
namespace {

template <class T>
Status decoded(const Result<T>& value) {
  if (!value) return value.error();
  return {};
}

}  // namespace

void apply_quick_settings(const Settings&) {}

Status start_quick_paste(App&) { return {}; }

void cancel_bubble(App&) {}

void register_pick_commands(CommandTable& table) {
  // The arguments are decoded already, so a page that sends the wrong ones learns so
  // now rather than once quick paste arrives.
  using Decode = Status (*)(const Args&);
  const std::pair<const char*, Decode> commands[] = {
      {"pick_fit",
       [](const Args& a) -> Status {
         if (auto w = a.number("w"); !w) return w.error();
         if (auto h = a.number("h"); !h) return h.error();
         return {};
       }},
      {"pick_choose", [](const Args& a) { return decoded(a.index("i")); }},
      {"pick_cancel", [](const Args&) -> Status { return {}; }},
      {"pick_step", [](const Args& a) { return decoded(a.int32("d")); }},
      {"pick_hover", [](const Args& a) { return decoded(a.index("i")); }},
      {"pick_all", [](const Args&) -> Status { return {}; }},
  };
  for (const auto& [name, decode] : commands) {
    table.add(name, [decode = decode](const CommandCall& call) -> CommandResult {
      if (Status args = decode(call.args); !args) return args.error();
      return Error{"The command " + call.args.command() + " is not available in this version."};
    });
  }
}

}  // namespace larkspan::desktop
