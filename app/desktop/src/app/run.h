#pragma once
// The program's entry, shared by every backend: each backend's `main` builds its
// platform services and returns run(platform).
#include <memory>

#include "larkspan/result.h"
#include "platform/platform.h"

namespace larkspan::desktop {

class App;

// Everything before the event loop: registers the single-instance guard, hands
// the command, window-event and tray handlers to the shell, creates the declared
// windows and runs setup. A null App: another copy already runs and was told to show
// its window. An error: the start failed (its text follows "could not start").
// The simulator calls this and then drives the App itself.
Result<std::unique_ptr<App>> start(platform::Platform& platform);

// start, then the shell's event loop. Returns the process's exit status: 0 after Quit
// or when another copy already runs, 1 when the start failed ("the clipboard manager
// could not start" on the standard error stream).
int run(platform::Platform& platform);

}  // namespace larkspan::desktop
