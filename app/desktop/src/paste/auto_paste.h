#pragma once
// Pressing paste in the previous application after a choice in the main window.

namespace larkspan::desktop {

class App;

// clip_paste with auto_paste on, after the text was queued and the window hidden:
// sets the timer that presses paste in the previous application 180 ms later. Main
// thread.
void start_auto_paste(App& app);

}  // namespace larkspan::desktop
