#pragma once
// The one-time setup of the running program, on the main thread, after the windows
// exist and before the event loop: data folder, settings and history files, the shared
// state, the watcher, the tray, the window shortcut and quick paste, in that order.
#include "larkspan/result.h"

namespace larkspan::desktop {

class App;

// Fails only when the data folder cannot be determined or a thread cannot be started;
// every other problem is one "clip: " line and the start goes on.
Status setup(App& app);

}  // namespace larkspan::desktop
