// Quick paste as the rest of the program sees it: the settings handed to the hooks, the
// start of the worker and the hook thread, the close request of the bubble window.
#include "quick/quick_start.h"

#include <string>

#include "app/app.h"
#include "app/declared_windows.h"
#include "larkspan/diagnostics.h"
#include "quick/hook_procedures.h"
#include "quick/quick_paste.h"
#include "quick/quick_worker.h"
#include "window/bubble_page.h"

namespace larkspan::desktop {
namespace {

// The hook thread's body: installs both hooks and runs their message loop. The loop runs
// until the process ends, after the App has gone, so the thread does not hold the gate
// across it: each call of a procedure enters the gate for that one event, and once the
// program has ended the procedures pass every event on untouched.
void run_hooks(const ThreadGate::Entry& gate, App* app) {
  platform::InputHooks* hooks = nullptr;
  platform::HookProcedures procedures;
  {
    auto pass = gate.enter();
    if (!pass) return;
    quick::QuickPaste* q = &app->quick;
    platform::Keyboard* keys = &app->platform.keyboard;
    hooks = &app->platform.hooks;
    // The procedures post on the hook road of the channel: no lock, no allocation.
    procedures.keyboard = [gate, q](const platform::KeyEvent& e) {
      auto pass = gate.enter();
      return pass && quick::keyboard_procedure(e, q->values, q->hook_sender);
    };
    procedures.mouse = [gate, q, keys](const platform::MouseEvent& e) {
      auto pass = gate.enter();
      return pass && quick::mouse_procedure(e, *keys, q->values, q->hook_sender);
    };
    procedures.keeping = [gate, q] {
      auto pass = gate.enter();
      return pass && (q->values.current_phase() != quick::QuickPhase::Idle || q->values.keys.eating_any());
    };
    procedures.armed = [gate, q] {
      auto pass = gate.enter();
      return pass && q->values.mode.load() != quick::mode_off && !q->taken_elsewhere.load();
    };
    procedures.holding = [gate, q] {
      auto pass = gate.enter();
      return pass && q->values.current_phase() == quick::QuickPhase::Holding;
    };
    procedures.taken_elsewhere = [gate, q] {
      auto pass = gate.enter();
      if (!pass || q->taken_elsewhere.exchange(true)) return;
      log_line("quick paste is off: another program holds Ctrl+V for the whole screen");
    };
    procedures.reinstalled = [gate, q] {
      auto pass = gate.enter();
      if (!pass) return;
      log_line("quick paste: the system had removed the input hooks; they are back");
      quick::hooks_reinstalled(q->values, q->hook_sender);
    };
  }
  hooks->run(procedures, [gate, app](platform::HooksInstalled installed) {
    auto pass = gate.enter();
    if (!pass) return;
    app->quick.values.replays_held.store(installed.replays_held_press);
    app->quick.keyboard_hooked.store(installed.keyboard);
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
  keep_bubble_page(app, effective);
  apply_caret_everywhere(app, effective.caret_everywhere);
}

void apply_caret_everywhere(App& app, bool on) {
  const auto& set = app.platform.set_desktop_accessibility;
  if (!set) return;
  // Asked only when the setting says something new: with the setting off from the start
  // the desktop's switch is left as the user (or a screen reader) set it; unticked, it
  // goes off again.
  if (app.desktop_accessibility == on || (!on && !app.desktop_accessibility)) return;
  if (Status done = set(on); !done) {
    log_line(std::string("could not switch accessibility ") + (on ? "on" : "off") +
             " for every application (" + done.error().message + ")");
    return;
  }
  app.desktop_accessibility = on;
}

Status start_quick_paste(App& app) {
  quick::QuickPaste& q = app.quick;
  platform::Platform& p = app.platform;
  q.bubble = p.shell.window(bubble_window_label);

  // The channel's sending end is published before the hook thread can use it.
  q.sender.publish(q.channel);
  q.hook_sender.publish(q.channel.hook_road());

  q.worker = std::make_unique<quick::QuickWorker>(app);
  // The worker's loop ends when shutdown closes the channel.
  Status worker = p.threads.start(
      "quick-worker", [gate = app.threads_gate.entry(), worker = q.worker.get(), channel = &q.channel] {
        auto pass = gate.enter();
        if (pass) worker->run(*channel);
      });
  if (!worker) return Error{"the quick-paste worker could not start (" + worker.error().message + ")"};

  // Where the bubble cannot be shown, no hook is installed: holding Ctrl+V must never
  // hold keys back behind a bubble nobody sees.
  if (!p.traits.quick_available) return {};
  Status hooks =
      p.threads.start("hooks", [gate = app.threads_gate.entry(), self = &app] { run_hooks(gate, self); });
  if (!hooks) return Error{"the quick-paste hooks could not start (" + hooks.error().message + ")"};
  return {};
}

bool quick_paste_available(App& app) {
  return app.platform.traits.quick_available && app.quick.keyboard_hooked.load() &&
         !app.quick.taken_elsewhere.load();
}

std::string quick_paste_note(App& app) {
  if (app.quick.taken_elsewhere.load()) return std::string(quick_taken_elsewhere_note);
  return app.platform.traits.quick_note;
}

void set_bubble_page_ready(App& app, bool ready) {
  quick::QuickValues& values = app.quick.values;
  values.page_ready.store(ready);
  // A hold in progress ends as an ordinary paste (the worker does not open a bubble
  // without a page); an open bubble is cancelled.
  if (!ready && values.current_phase() == quick::QuickPhase::Open) {
    values.set_phase(quick::QuickPhase::Idle);
    cancel_bubble(app);
  }
}

void cancel_bubble(App& app) { app.quick.sender.send({quick::QuickEvent::Kind::Cancel}); }

}  // namespace larkspan::desktop
