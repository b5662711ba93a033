#pragma once
// The simulator's protocol: one JSON request per line in; for each, the events the
// program emitted while handling it and then exactly one answer, one compact JSON object
// per line. Each request kind is one handler in a table, named by the request's member
// ("cmd", "copy", "tick", ...); later parts of the program add their own with `add`.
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

  // One request line; returns the lines to write, each without its line break.
  std::vector<std::string> handle_line(std::string_view line);

  SimPlatform& platform() { return platform_; }
  desktop::App& app() { return app_; }

 private:
  Answer dispatch(const nlohmann::json& request);
  void add_protocol_requests();

  SimPlatform& platform_;
  desktop::App& app_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace larkspan::sim
