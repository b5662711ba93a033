// larkspan-sim: the program on the simulated platform, driven by JSON Lines on the
// standard input (see simulator.h). Usage: larkspan-sim --data DIR [--now MS]
// [--refuse-hook keyboard|mouse]... (the system refuses that low-level hook)
// [--held NAME]... (another program holds that file of the data folder open without
// sharing from the start; {"held": []} lets it go)
#include <charconv>
#include <filesystem>
#include <set>
#include <iostream>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/run.h"
#include "larkspan/clock.h"
#include "larkspan/diagnostics.h"
#include "sim_platform.h"
#include "simulator.h"

namespace {

int usage(std::string_view problem) {
  std::cerr
      << "larkspan-sim: " << problem
      << "\nusage: larkspan-sim --data DIR [--now MS] [--refuse-hook keyboard|mouse]... [--held NAME]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  std::int64_t now = larkspan::SystemClock().now_ms();
  bool refuse_keyboard = false;
  bool refuse_mouse = false;
  std::set<std::string> held;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--refuse-hook" && i + 1 < argc) {
      std::string_view hook = argv[++i];
      if (hook == "keyboard") {
        refuse_keyboard = true;
      } else if (hook == "mouse") {
        refuse_mouse = true;
      } else {
        return usage("--refuse-hook takes keyboard or mouse");
      }
    } else if (arg == "--held" && i + 1 < argc) {
      held.insert(argv[++i]);
    } else if ((arg == "--data" || arg == "--now") && i + 1 < argc) {
      std::string_view value = argv[++i];
      if (arg == "--data") {
        data = value;
      } else {
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), now);
        if (ec != std::errc() || end != value.data() + value.size() || now < 0) {
          return usage("--now takes milliseconds since 1970");
        }
      }
    } else {
      return usage("unknown argument " + std::string(arg));
    }
  }
  if (data.empty()) return usage("--data DIR is required");

  larkspan::sim::SimPlatform sim(data, now);
  sim.hooks.refuse_keyboard = refuse_keyboard;
  sim.hooks.refuse_mouse = refuse_mouse;
  std::set<std::filesystem::path> held_paths;
  for (const std::string& name : held) held_paths.insert((sim.data_folder / name).lexically_normal());
  sim.files.set_held(std::move(held_paths));
  auto app = larkspan::desktop::start(sim.platform);
  if (!app || !*app) {
    if (!app) larkspan::log_line("the clipboard manager could not start: " + app.error().message);
    return 1;
  }
  larkspan::sim::Simulator simulator(sim, **app);

  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    for (const auto& out : simulator.handle_line(line)) std::cout << out << '\n';
    std::cout.flush();
    // Quit (the tray's or {"quit": true}) ends the simulator with the program's status.
    if (auto status = sim.shell.exit_status()) return *status;
  }
  return 0;
}
