// The main window's automatic paste: after clip_paste has queued the text and hidden
// the window, a short-lived thread waits for the previous application to get the focus
// back and presses Ctrl+V there.
#include <chrono>

#include "app/app.h"
#include "app/handlers.h"
#include "larkspan/diagnostics.h"
#include "paste/key_injection.h"

namespace larkspan::desktop {
namespace {

constexpr std::string_view paste_failed_sentence =
    "Couldn\u2019t paste for you \u2014 it\u2019s on your clipboard, press Ctrl/\u2318+V.";

}  // namespace

void start_auto_paste(App& app) {
  App* self = &app;
  Status started = app.platform.threads.start("paste", [self] {
    // Time for the activation to return and for the watcher to write the clipboard;
    // the two are not synchronised with each other.
    self->platform.threads.sleep(std::chrono::milliseconds(180));
    // Always the full sequence: by now the user has let go of the keys that chose.
    if (!send_ctrl_v(self->platform.keyboard)) {
      self->events().emit("clip:paste-failed", std::string(paste_failed_sentence));
    }
  });
  if (!started) {
    // No paste will come; the page says so, as for a refused injection.
    log_line("the paste thread could not start (" + started.error().message + ")");
    app.events().emit("clip:paste-failed", std::string(paste_failed_sentence));
  }
}

}  // namespace larkspan::desktop
