// A keyboard for the Wayland tests: presses keys on a virtual keyboard of the compositor
// named by $WAYLAND_DISPLAY, with a US layout, as a person's keyboard would reach the
// focused window (XWayland's windows included). It speaks through the program's own
// WaylandSession, whose keys the automatic paste uses as well.
//
// usage: wayland_keys STEP...
//   +KEY    press KEY       -KEY   release KEY       KEY   press and release KEY
//   @MS     wait MS milliseconds
// KEY: ctrl shift alt v down up return escape insert, or a Linux input key code.
#include <linux/input-event-codes.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "wayland_session.h"

namespace lb = larkspan::linux_backend;

int main(int argc, char** argv) {
  const std::map<std::string, std::uint32_t> names{
      {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT}, {"alt", KEY_LEFTALT},
      {"v", KEY_V},           {"down", KEY_DOWN},       {"up", KEY_UP},
      {"return", KEY_ENTER},  {"escape", KEY_ESC},      {"insert", KEY_INSERT}};
  auto session = lb::WaylandSession::connect();
  if (!session || !session->has_virtual_keyboard()) {
    std::fputs("wayland_keys: the compositor offers no virtual keyboard\n", stderr);
    return 1;
  }
  // The compositor takes a new keyboard's layout before its first key.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 1; i < argc; ++i) {
    std::string step = argv[i];
    if (step.empty()) continue;
    if (step[0] == '@') {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(step.c_str() + 1)));
      continue;
    }
    const char mode = step[0] == '+' || step[0] == '-' ? step[0] : ' ';
    const std::string name = mode == ' ' ? step : step.substr(1);
    auto found = names.find(name);
    const std::uint32_t code =
        found != names.end() ? found->second : static_cast<std::uint32_t>(std::atoi(name.c_str()));
    if (code == 0) {
      std::fprintf(stderr, "wayland_keys: unknown key %s\n", name.c_str());
      return 2;
    }
    if (mode != '-') session->send_keys(std::array{lb::WaylandKey{code, true}});
    if (mode != '+') session->send_keys(std::array{lb::WaylandKey{code, false}});
  }
  // Every key reached the compositor before the connection closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}
