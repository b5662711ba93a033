#include "app/setup.h"

#include "app/app.h"
#include "window/main_window.h"
#include "tray/tray.h"
#include "quick/quick_start.h"
#include "larkspan/diagnostics.h"
#include "larkspan/history_file.h"
#include "larkspan/settings.h"
#include "larkspan/shortcut.h"

namespace larkspan::desktop {

Status setup(App& app) {
  platform::Platform& p = app.platform;

  // The watcher's queue; the App is the handle the threads get.
  auto [sender, receiver] = make_watcher_queue();

  // The data folder. It is not created here; the first save creates it.
  auto folder = p.data_folder();
  if (!folder) return folder.error();

  // Settings: the stored record, migrated once (a failed write-back is ignored).
  SettingsLoad settings_load = load_settings_file(*folder, p.clock.now_ms(), p.write_file, p.data_files);
  Settings stored = std::move(settings_load.stored);
  Settings effective = normalise(stored);

  // History. The keep period comes from the effective record, so a stored value that is
  // not allowed can never make every item expire at once.
  History history(effective.keep_days);
  const HistoryLoad loaded = load_history(*folder / "history.json", history, p.clock.now_ms(), p.data_files);

  // The shared state, before any thread that uses it starts.
  app.clip = std::make_unique<Clip>(std::move(sender), *folder, std::move(history), std::move(stored),
                                    p.write_file, HistoryFileStart{loaded, p.data_files, p.clock});

  // A settings file that could be neither read nor moved aside is not saved over.
  if (settings_load.left_unread) app.clip->settings.leave_unread(p.data_files, p.clock);

  // The clipboard watcher.
  Clip& clip = *app.clip;
  app.watcher = std::make_unique<Watcher>(
      WatcherContext{p.clipboard, clip.history, clip.history_file, app.events(), p.clock});
  app.watcher_receiver = std::make_shared<WatcherReceiver>(std::move(receiver));
  // A change notification of the clipboard nudges the watcher to read at once; the tick
  // stays as the fallback of a port without them. Installed before the watcher's first
  // reading, so a copy made in between is not left to the next tick (5 s on a port that
  // notifies).
  p.clipboard.notify_changes([nudger = clip.watcher] { nudger.nudge(); });
  Status watching = p.threads.start("watcher", [gate = app.threads_gate.entry(), watcher = app.watcher.get(),
                                                receiver = app.watcher_receiver] {
    auto pass = gate.enter();
    if (pass) watcher->run(*receiver);
  });
  if (!watching) return Error{"the clipboard watcher could not start (" + watching.error().message + ")"};

  // The tray.
  if (Status tray = build_tray(app); !tray) {
    log_line("no system tray (" + tray.error().message + "); use " + display_shortcut(effective.hotkey) +
             " to open the window");
  } else {
    app.tray = true;
  }

  // The window shortcut.
  auto service = p.start_shortcuts();
  if (!service) {
    log_line("the global shortcut plugin did not load: " + service.error().message);
  } else if (*service != nullptr) {
    App* self = &app;
    app.hotkey = std::make_unique<Hotkey>(**service, [self] { toggle_main_window(*self); });
    if (Status registered = app.hotkey->register_window_shortcut(effective.hotkey); !registered) {
      // Taken by another program: the line says so once; any other refusal carries the
      // system's reason.
      const std::string& reason = registered.error().message;
      log_line(display_shortcut(effective.hotkey) + " is taken by something else" +
               (reason == Hotkey::taken_sentence(effective.hotkey) ? "" : " (" + reason + ")") +
               "; use the tray icon");
    }
  }

  // Where the shortcut is seen only in some windows (a Wayland session without the
  // desktop's shortcut portal), the way to reach the window from anywhere.
  if (!p.traits.shortcut_hint.empty()) {
    log_line(display_shortcut(effective.hotkey) +
             " works only while an X11 app has the focus; to open the window from any app, bind a desktop "
             "shortcut to the command larkspan (a second start opens the window)");
  }

  // Quick paste's values, read again: a settings change may already have happened.
  apply_quick_settings(app, app.settings());

  // Quick paste's channel, worker and hook thread.
  if (Status quick = start_quick_paste(app); !quick) return quick.error();

  return {};
}

}  // namespace larkspan::desktop
