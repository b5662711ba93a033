#include "commands/command_table.h"

namespace larkspan::desktop {

void CommandTable::add(std::string name, CommandHandler handler, CommandRuns runs) {
  entries_.insert_or_assign(std::move(name), Entry{std::move(handler), runs});
}

bool CommandTable::has(std::string_view name) const { return entries_.contains(name); }

bool CommandTable::runs_on_its_own_thread(std::string_view name) const {
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.runs == CommandRuns::OnItsOwnThread;
}

CommandResult CommandTable::call(App& app, std::string_view name, std::string_view args_json,
                                 std::string_view from) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    return Error{"There is no command named " + shown_name(name) + "."};
  }
  auto args = Args::parse(name, args_json);
  if (!args) return args.error();
  return it->second.handler(CommandCall{app, *args, from});
}

}  // namespace larkspan::desktop
