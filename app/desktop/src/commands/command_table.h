#pragma once
// The command dispatcher: every command the pages may call, by name. A call is the
// command's name, its argument object as raw JSON text and the label of the calling
// window; the answer is one JSON value or one failure text.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/args.h"
#include "larkspan/result.h"

namespace larkspan::desktop {

class App;

using Json = nlohmann::ordered_json;
using CommandResult = Result<Json>;

struct CommandCall {
  App& app;
  const Args& args;
  // The calling window's label; empty when the shell could not tell.
  std::string_view from;
};

using CommandHandler = std::function<CommandResult(const CommandCall&)>;

// Where a command runs. Most run on the main thread, one at a time. One that can block
// for seconds (a network request) runs on a thread of its own, so that the windows keep
// responding; its answer is handed back on the main thread.
enum class CommandRuns { OnMainThread, OnItsOwnThread };

class CommandTable {
 public:
  // Registering a name twice replaces the earlier handler (a later part of the program
  // takes over a command another part answered provisionally).
  void add(std::string name, CommandHandler handler, CommandRuns runs = CommandRuns::OnMainThread);
  bool has(std::string_view name) const;
  bool runs_on_its_own_thread(std::string_view name) const;

  // Decodes the arguments and runs the handler. Unknown names and unreadable argument
  // text are answered with a sentence; the handler never runs then.
  CommandResult call(App& app, std::string_view name, std::string_view args_json,
                     std::string_view from) const;

 private:
  struct Entry {
    CommandHandler handler;
    CommandRuns runs;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

// Every command of the program, registered once at start.
void register_commands(CommandTable& table);

}  // namespace larkspan::desktop
