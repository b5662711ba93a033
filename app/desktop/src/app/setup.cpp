#include "app/setup.h"

#include "app/app.h"
#include "app/handlers.h"
#include "larkspan/diagnostics.h"
#include "larkspan/history_file.h"
#include "larkspan/settings.h"

namespace larkspan::desktop {

Status setup(App& app) {
  platform::Platform& p = app.platform;

  // Steps 1-2: the App is the handle the threads get; the watcher's queue.
  auto [sender, receiver] = make_watcher_queue();

  // Steps 3-4. The folder is not created here; the first save creates it.
  auto folder = p.data_folder();
  if (!folder) return folder.error();

  // Step 5: the stored record, migrated once (a failed write-back is ignored).
  Settings stored = load_settings(*folder, p.write_file);
  Settings effective = normalise(stored);

  // Step 6. The keep period comes from the effective record, so a stored value that is
  // not allowed can never make every item expire at once.
  History history(effective.keep_days);
  load_history(*folder / "history.json", history, p.clock.now_ms());

  // Steps 7-8.
  app.clip = std::make_unique<Clip>(std::move(sender), *folder, std::move(history),
                                    std::move(stored), p.write_file);

  // Step 9.
  Clip& clip = *app.clip;
  app.watcher = std::make_unique<Watcher>(
      WatcherContext{p.clipboard, clip.history, clip.history_file, p.shell, p.clock});
  app.watcher_receiver = std::make_shared<WatcherReceiver>(std::move(receiver));
  Status watching = p.threads.start(
      "watcher", [gate = app.threads_gate.entry(), watcher = app.watcher.get(),
                  receiver = app.watcher_receiver] {
        auto pass = gate.enter();
        if (pass) watcher->run(*receiver);
      });
  if (!watching) return Error{"the clipboard watcher could not start (" + watching.error().message + ")"};

  // Step 10.
  if (Status tray = build_tray(app); !tray) {
    log_line("no system tray (" + tray.error().message + "); use " + effective.hotkey +
             " to open the window");
  }

  // Step 11.
  auto service = p.start_shortcuts();
  if (!service) {
    log_line("the global shortcut plugin did not load: " + service.error().message);
  } else if (*service != nullptr) {
    App* self = &app;
    app.hotkey = std::make_unique<Hotkey>(**service, [self] { toggle_main_window(*self); });
    if (Status registered = app.hotkey->register_window_shortcut(effective.hotkey); !registered) {
      log_line(effective.hotkey + " is taken by something else (" + registered.error().message +
               "); use the tray icon");
    }
  }

  // Step 12: read again, a settings change may already have happened.
  apply_quick_settings(app.settings());

  // Steps 13-15.
  if (Status quick = start_quick_paste(app); !quick) return quick.error();

  return {};
}

}  // namespace larkspan::desktop
