#pragma once
// The simulator's protocol: one JSON request per line in; for each, the events the
// program emitted while handling it and then exactly one answer, one compact JSON object
// per line:
//   answer  {"ok": VALUE} or {"err": TEXT}
//   event   {"event": NAME, "payload": VALUE, "to": LABEL or null (every window)}
// A request is named by its one known member:
//   {"cmd": NAME, "args": {...}, "from": LABEL}  a page's command ("args" {} and "from"
//                                                "clip" by default)
//   {"copy": TEXT or null, "opt_out": BOOL, "nudge": BOOL}   another application copies
//                          (null: no text); with nudge the system reports the change and
//                          the watcher reads at once, without a tick
//   {"tick": N}            the watcher handles every waiting message, then N idle waits
//   {"now": MS}            sets the wall clock
//   {"clipboard": true}    -> {"text", "seq", "writes"}
//   {"fail": {"clipboard_write": BOOL, "save": BOOL, "inject": BOOL, "browser": BOOL}}
//                                        members left out keep their value
//   {"held": [NAME, ...]}  files of the data folder another program holds open without
//                          sharing from now on: they can be neither read, moved aside nor
//                          replaced ([] lets them go)
//   {"opened": true}       -> addresses handed to the browser, oldest first
//   {"serve": {"status": N, "body": TEXT}}   the next GET's response (status 0: no connection)
//   {"requests": true}     -> [{"url", "agent"}] of every GET
//   {"taken": [SPEC, ...]} shortcuts another program holds from now on
//   {"shortcut": true}     -> {"registered": SPEC or null}
//   {"autostart": BOOL or null}   the Run-key state (null: cannot be read or written)
// Each request kind is one handler in a table; later parts of the program add their own
// with `add` (one name each), from a file of their own in this folder.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "larkspan/result.h"
#include "sim_platform.h"

namespace larkspan::desktop {
class App;
}

namespace larkspan::sim {

class Simulator {
 public:
  // The answer's value ({"ok": value}) or its failure text ({"err": text}).
  using Answer = Result<nlohmann::ordered_json>;
  using Handler = std::function<Answer(const nlohmann::json& request)>;

  Simulator(SimPlatform& platform, desktop::App& app);

  // Registers (or replaces) the handler of requests that carry the member `name`.
  void add(std::string name, Handler handler);
  // The handler registered for `name` (empty when there is none), so a later part can
  // wrap it.
  Handler handler(std::string_view name) const;
  // Work the simulator moves itself after every request, before it answers, until none
  // is left: `step` handles what is due and returns whether it handled anything.
  void add_settler(std::function<bool()> step);
  // What follows every request: runs what was posted to the main thread and every
  // settler until nothing is left.
  void settle();

  // One request line; returns the lines to write, each without its line break.
  std::vector<std::string> handle_line(std::string_view line);
  // A page's call, on the road a page's call takes: the shell's command handler, the
  // thread of a command that blocks (run here and now), and the reply the main thread
  // hands back.
  Answer command(std::string_view name, std::string_view args_json, std::string_view from);

  SimPlatform& platform() { return platform_; }
  desktop::App& app() { return app_; }

 private:
  Answer dispatch(const nlohmann::json& request);
  void add_protocol_requests();
  // The watcher handles the messages waiting in its queue, each as a wait of its own.
  void handle_waiting_messages();

  SimPlatform& platform_;
  desktop::App& app_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::vector<std::function<bool()>> settlers_;
};

}  // namespace larkspan::sim
