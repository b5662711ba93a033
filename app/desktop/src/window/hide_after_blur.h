#pragma once
// The main window hides itself shortly after it loses the keyboard focus, unless the
// user comes back to it or is still holding the left button down in another window.

namespace larkspan::desktop {

class App;

// Sets the timers of one hide after a blur (one per loss of focus), on the main loop.
// Several may be pending at once: each asks about the window on its own at its end, so
// at most one of them finds it visible and hides it.
void start_hide_after_blur(App& app);

}  // namespace larkspan::desktop
