#pragma once
// Every simulated service in one place, and the Platform the program is started with.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "sim_services.h"
#include "sim_shell.h"

namespace larkspan::sim {

struct SimPlatform {
  // `data` is the data folder (it need not exist); `now` the wall clock at start.
  SimPlatform(std::filesystem::path data, std::int64_t now);
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  std::filesystem::path data_folder;
  SimShell shell;
  SimInstanceGuard instance;
  SimThreads threads;
  SimClock clock;
  SimClipboard clipboard;
  SimShortcuts shortcuts;
  SimAutostart autostart;
  SimBrowser browser;
  SimHttp http;
  SimKeyboard keyboard;
  SimHooks hooks;
  SimForeground foreground;
  SimFiles files;
  // Set to make the global-shortcut service fail to start (before `start`).
  std::optional<std::string> shortcut_service_error;
  // Each request to switch the desktop's accessibility, in order.
  std::vector<bool> desktop_accessibility;
  // The desktop notifications shown, oldest first: summary and body.
  std::vector<std::pair<std::string, std::string>> notifications;

  platform::Platform platform;
};

}  // namespace larkspan::sim
