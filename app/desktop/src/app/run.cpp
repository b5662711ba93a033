#include "app/run.h"

#include <cstdio>

#include "app/app.h"
#include "app/declared_windows.h"
#include "window/main_window.h"
#include "tray/tray.h"
#include "app/setup.h"
#include "larkspan/diagnostics.h"

namespace larkspan::desktop {
namespace {

// Every page's call comes here, on the main thread, and leaves through `reply`.
void answer_command(App& app, std::string_view name, std::string_view args, std::string_view from,
                    platform::ReplyTo reply) {
  if (!app.commands.runs_on_its_own_thread(name)) {
    reply(app.commands.call(app, name, args, from));
    return;
  }
  App* self = &app;
  Status started = app.platform.threads.start(
      "command", [gate = app.threads_gate.entry(), self, name = std::string(name), args = std::string(args),
                  from = std::string(from), reply]() mutable {
        auto pass = gate.enter();
        if (!pass) return;  // the program has ended: nobody waits for the answer
        platform::CommandReply answer = self->commands.call(*self, name, args, from);
        // The reply is carried (and let go of) on the main thread only.
        self->platform.shell.post([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
      });
  if (!started) {
    log_line("a command's thread could not start (" + started.error().message + ")");
    reply(Error{"The program could not start that request."});
  }
}

}  // namespace

Result<std::unique_ptr<App>> start(platform::Platform& platform) {
  auto app = std::make_unique<App>(platform);
  App* self = app.get();

  // A second launch only shows this copy's main window; `--quit` ends this copy as Quit does.
  platform.instance.on_quit_request([self] { quit_program(*self); });
  auto first = platform.instance.acquire([self] {
    if (self->clip) open_main_window(*self);
  });
  if (!first) {
    log_line("the single-instance guard is not available (" + first.error().message +
             "); a second copy may start");
  } else if (!*first) {
    return std::unique_ptr<App>();
  }

  register_commands(app->commands);
  platform.shell.set_handlers(platform::ShellHandlers{
      .command = [self](
                     std::string_view name, std::string_view args, std::string_view from,
                     platform::ReplyTo reply) { answer_command(*self, name, args, from, std::move(reply)); },
      .window_event = [self](const platform::WindowEvent& e) { on_window_event(*self, e); },
      .menu = [self](std::string_view id) { on_tray_menu(*self, id); },
      .tray_icon = [self](const platform::TrayIconEvent& e) { on_tray_icon(*self, e); },
      .quit = [self] { quit_program(*self); },
  });

  if (Status made = platform.shell.create_windows(declared_windows()); !made) {
    return made.error();
  }
  // A failed setup destroys the App here, which stops a watcher already started.
  if (Status ready = setup(*app); !ready) return ready.error();
  return app;
}

void App::shutdown() {
  if (clip) {
    platform.clipboard.notify_changes({});
    clip->watcher.stop_watcher();
  }
  // The quick-paste worker finishes what it holds (a choice waits at most a moment) and
  // leaves; events sent from now on are dropped.
  quick.channel.close();
  threads_gate.close();
  std::fflush(nullptr);
}

int run(platform::Platform& platform) {
  auto app = start(platform);
  if (!app) {
    log_line("the clipboard manager could not start: " + app.error().message);
    return 1;
  }
  if (!*app) return 0;
  const int status = platform.shell.run_event_loop();
  // Quit: the watcher stops, the threads that use the App have left, then it goes.
  app->reset();
  return status;
}

}  // namespace larkspan::desktop
