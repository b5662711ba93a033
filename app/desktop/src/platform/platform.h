#pragma once
// The platform seam: everything the program asks of the system it runs on, gathered in
// one aggregate. The program itself (app/desktop/src/) is written once against it; each
// backend folder (app/desktop/linux/, win32/, sim/) implements these interfaces and links
// as its own library into its own executable.
//
// How a backend plugs in:
//   1. Implement the interfaces: Shell and Window (platform/shell.h), InstanceGuard
//      (instance.h), Threads (threads.h), Keyboard and InputHooks (input.h), Foreground
//      (foreground.h), and from the core: ClipboardPort (larkspan/clipboard_port.h),
//      ShortcutService, AutostartService, BrowserLauncher and HttpClient
//      (larkspan/services.h), plus a Clock (larkspan/clock.h; SystemClock will do).
//   2. Write its own `main`: build those objects, fill a Platform with references to
//      them, and return `larkspan::desktop::run(platform)` (app/run.h). `run` registers
//      the single-instance guard, hands the handlers to the shell, creates the declared
//      windows, runs setup and then the shell's event loop.
//   3. The shell calls the handlers it was given (commands with their raw argument
//      text, window events, tray events) on its main thread; it never interprets a
//      command itself.
// Nothing outside a backend folder includes a system header or tests which backend
// it runs on.
#include <filesystem>
#include <functional>
#include <string_view>

#include "larkspan/atomic_file.h"
#include "larkspan/clipboard_port.h"
#include "larkspan/clock.h"
#include "larkspan/data_file.h"
#include "larkspan/result.h"
#include "larkspan/services.h"
#include "larkspan/settings_change.h"
#include "platform/foreground.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace larkspan::platform {

struct Platform {
  Shell& shell;
  InstanceGuard& instance;
  Threads& threads;
  const Clock& clock;
  // Used by the watcher thread only.
  ClipboardPort& clipboard;
  AutostartService& autostart;
  BrowserLauncher& browser;
  HttpClient& http;
  Keyboard& keyboard;
  InputHooks& hooks;
  Foreground& foreground;

  // The per-user data folder (already joined with the application identifier). It need
  // not exist; the first save creates it. An error ends the start.
  std::function<Result<std::filesystem::path>()> data_folder;
  // Starts the system's global-shortcut service; an error means it is not available
  // (the program then runs without a window shortcut). Called once, on the main thread.
  std::function<Result<ShortcutService*>()> start_shortcuts;
  // What settings.json and history.json are written through (write_atomically).
  FileWriter write_file = write_atomically;
  // How they are read, and moved aside when damaged (read_data_file, keep_damaged_file).
  DataFileAccess data_files;
  // Puts the text the program last wrote to the clipboard in the PRIMARY selection as
  // well, just before paste keys that read PRIMARY are pressed (a terminal's
  // Shift+Insert); PRIMARY is never written otherwise. Empty where the system has none.
  // The main thread or the quick-paste worker.
  std::function<void()> offer_primary;
  // Shows a desktop notification (a summary and a body), for what the user must learn
  // while no window of the program is shown; does nothing where the desktop has no
  // notifications. Empty where the backend has none. Main thread.
  std::function<void(std::string_view summary, std::string_view body)> notify;
  // What the settings panel is told about this system (paste permission, quick paste).
  PlatformTraits traits;
  // Switches accessibility on or off for every application of the desktop (the flag
  // applications read at start to decide whether to report their text and caret);
  // empty where the system has no such switch. Main thread only.
  std::function<Status(bool on)> set_desktop_accessibility;
};

}  // namespace larkspan::platform
