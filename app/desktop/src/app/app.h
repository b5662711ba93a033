#pragma once
// The running program: the platform it runs on, the command table, the shared state
// `Clip`, the window shortcut and the clipboard watcher. One App exists per process;
// it is built by `start` (run.h) and destroyed after the event loop has ended: its
// destructor shuts the program down in order (shutdown below) before its members go.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/app_events.h"
#include "app/clip.h"
#include "app/thread_gate.h"
#include "commands/command_table.h"
#include "larkspan/hotkey.h"
#include "larkspan/watcher.h"
#include "platform/platform.h"
#include "quick/quick_paste.h"

namespace larkspan::desktop {

class App {
 public:
  explicit App(platform::Platform& platform) : platform(platform), events_(platform.shell, *this) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App() { shutdown(); }

  // Stops the watcher once the writes already queued are done, closes the quick-paste
  // channel, and waits for every thread that entered the gate (the watcher, the
  // quick-paste worker and hook procedures, commands that block) to leave it; from
  // then on no thread touches the App. Main thread, after the event loop; idempotent.
  void shutdown();

  platform::Platform& platform;
  CommandTable commands;

  // Set by setup before any thread starts; present whenever a command or handler runs.
  std::unique_ptr<Clip> clip;
  // The registered window shortcut; null when the global-shortcut service did not start.
  std::unique_ptr<Hotkey> hotkey;
  // The watcher's loop body and its receiving end. The watcher thread runs them; the
  // simulator, whose threads do not run on their own, turns them one step at a time.
  std::unique_ptr<Watcher> watcher;
  std::shared_ptr<WatcherReceiver> watcher_receiver;
  // Entered by every thread body that uses the App; closed by shutdown.
  ThreadGate threads_gate;
  // Whether the tray icon was built: without it the window comes back only by its shortcut.
  bool tray = false;
  // The tooltip the tray shows now. Main thread only.
  std::string tray_tooltip;
  // Set for a moment after the page started the system's move of the main window: the
  // window manager's move takes the focus while it runs, and that blur is not the user
  // leaving (see note_system_move). Main thread only.
  bool main_window_moving = false;
  std::uint32_t system_moves = 0;
  // A check that the main window can still be reached waits for the left button to be
  // released (see keep_main_window_reachable). Main thread only.
  bool reach_check_pending = false;
  // What the program last asked of the desktop's accessibility switch
  // (`caret_everywhere`); nothing while it has asked nothing. Main thread only.
  std::optional<bool> desktop_accessibility;
  // The window that was active when the shortcut last showed the main window: where a
  // choice gives the focus back and pastes (0: not known, or shown another way). Main
  // thread only.
  platform::NativeWindow paste_target = 0;
  // Counts the choices made in the main window; a focus return that is not the latest
  // choice's gives up. Main thread only.
  std::uint32_t paste_choice = 0;
  // The latest choice, by item id and time: the second click of a double-click on the
  // same row, should it reach the page, is not a second paste.
  std::uint64_t last_choice_id = 0;
  std::int64_t last_choice_ms = 0;
  // Quick paste: the values its hooks share, its channel, the bubble's state and the
  // worker.
  quick::QuickPaste quick;

  // Every event of the program goes out through here (see AppEvents).
  EventSink& events() { return events_; }
  std::int64_t now_ms() const { return platform.clock.now_ms(); }
  // The effective settings (copied under the settings lock).
  Settings settings() const { return clip->settings.effective(); }

 private:
  AppEvents events_;
};

}  // namespace larkspan::desktop
