// Quick paste as the rest of the program sees it: the settings handed to the hooks, the
// start of the worker and the hook thread, the close request of the bubble window.
#include <string>

#include "app/app.h"
#include "app/declared_windows.h"
#include "app/handlers.h"
#include "larkspan/diagnostics.h"
#include "quick/hook_procedures.h"
#include "quick/quick_paste.h"
#include "quick/quick_worker.h"

namespace larkspan::desktop {
namespace {

// The hook thread's body: installs both hooks and runs their message loop.
void run_hooks(App& app) {
  quick::QuickPaste& q = app.quick;
  platform::Keyboard& keys = app.platform.keyboard;
  const platform::HookProcedures procedures{
      .keyboard = [&q, &keys](const platform::KeyEvent& e) {
        return quick::keyboard_procedure(e, keys, q.values, q.sender);
      },
      .mouse = [&q, &keys](const platform::MouseEvent& e) {
        return quick::mouse_procedure(e, keys, q.values, q.sender);
      },
  };
  app.platform.hooks.run(procedures, [&q](platform::HooksInstalled installed) {
    q.keyboard_hooked.store(installed.keyboard);
    if (!installed.keyboard) {
      log_line("quick paste could not start (keyboard hook refused)");
    } else if (!installed.mouse) {
      log_line("quick paste: no mouse hook; click-away will not close the bubble");
    }
  });
}

}  // namespace

void apply_quick_settings(App& app, const Settings& effective) {
  quick::apply_quick_values(app.quick.values, effective);
}

Status start_quick_paste(App& app) {
  quick::QuickPaste& q = app.quick;
  platform::Platform& p = app.platform;
  q.bubble = p.shell.window(bubble_window_label);

  // The channel's sending end is published before the hook thread can use it.
  q.sender.publish(q.channel);

  q.worker = std::make_unique<quick::QuickWorker>(app);
  Status worker = p.threads.start("quick-worker", [&q] { q.worker->run(q.channel); });
  if (!worker) return Error{"the quick-paste worker could not start (" + worker.error().message + ")"};

  // Where the bubble cannot be shown, no hook is installed: holding Ctrl+V must never
  // hold keys back behind a bubble nobody sees.
  if (!p.traits.quick_available) return {};
  Status hooks = p.threads.start("hooks", [&app] { run_hooks(app); });
  if (!hooks) return Error{"the quick-paste hooks could not start (" + hooks.error().message + ")"};
  return {};
}

bool quick_paste_available(App& app) {
  return app.platform.traits.quick_available && app.quick.keyboard_hooked.load();
}

void cancel_bubble(App& app) { app.quick.sender.send({quick::QuickEvent::Kind::Cancel}); }

}  // namespace larkspan::desktop
