// The main window's automatic paste: after clip_paste has queued the text and hidden
// the window, a timer on the main loop gives the previous application time to get the
// focus back and then presses Ctrl+V there.
#include "paste/auto_paste.h"

#include <chrono>

#include "app/app.h"
#include "paste/key_injection.h"

namespace larkspan::desktop {
namespace {

constexpr std::string_view paste_failed_sentence =
    "Couldn\u2019t paste for you \u2014 it\u2019s on your clipboard, press Ctrl/\u2318+V.";

// Time for the activation to return and for the watcher to write the clipboard; the
// two are not synchronised with each other.
constexpr std::chrono::milliseconds paste_delay{180};

}  // namespace

void start_auto_paste(App& app) {
  app.platform.shell.post_after(paste_delay, [&app] {
    // Always the full sequence: by now the user has let go of the keys that chose.
    if (!send_ctrl_v(app.platform.keyboard)) {
      app.events().emit("clip:paste-failed", std::string(paste_failed_sentence));
    }
  });
}

}  // namespace larkspan::desktop
