#pragma once
// The program's entry, shared by every backend: each backend's `main` builds its
// platform services and returns run(platform).
#include "platform/platform.h"

namespace larkspan::desktop {

// Registers the single-instance guard, hands the command, window-event and tray
// handlers to the shell, creates the declared windows, runs setup and then the shell's
// event loop. Returns the process's exit status: 0 after Quit or when another copy
// already runs, 1 when the start failed ("the clipboard manager could not start").
int run(platform::Platform& platform);

}  // namespace larkspan::desktop
