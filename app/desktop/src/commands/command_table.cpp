#include "commands/command_table.h"

namespace larkspan::desktop {

void CommandTable::add(std::string name, CommandHandler handler) {
  handlers_.insert_or_assign(std::move(name), std::move(handler));
}

bool CommandTable::has(std::string_view name) const { return handlers_.contains(name); }

CommandResult CommandTable::call(App& app, std::string_view name, std::string_view args_json,
                                 std::string_view from) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    return Error{"There is no command named " + shown_name(name) + "."};
  }
  auto args = Args::parse(name, args_json);
  if (!args) return args.error();
  return it->second(CommandCall{app, *args, from});
}

}  // namespace larkspan::desktop
