#pragma once
// Quick paste's keyboard and mouse hooks on X11. X has no hook that sees every key
// before the application does, but it lets a client grab a key and decide, while the
// keyboard waits, whether the application gets it after all:
// - a passive grab of V with Ctrl (and with Ctrl+Shift, for the chord), on the window
//   that has the keyboard focus, in synchronous mode: the server hands that press to the
//   grab thread and holds the keyboard until it is answered, keep or replay;
// - while the procedures keep keys (a hold, an open bubble, the rest of a press they
//   ate), a grab of the whole keyboard on the same window, also synchronous, so every
//   later key can be kept or replayed in turn;
// - raw events on the root window, which show every key and button of every device,
//   for the procedures' own record of the keys and for clicks and the wheel, which pass
//   on always (raw events cannot be held back).
// The grab sits on the focus window, not the root: a grab on the root makes the server
// tell the focused application that its focus moved to the grab, and toolkits then drop
// their focused state (the caret goes, an input method loses its pre-edit text).
//
// Everything runs on the hook thread, with an X connection of its own and no toolkit.
// The thread never waits for another: the procedures are lock-free and answered at once,
// so the keyboard is frozen only for the moment one event takes. If the program dies,
// the server ends its grabs with the connection.
#include "larkspan/result.h"
#include "own_strokes.h"
#include "platform/input.h"

namespace larkspan::linux_backend {

class X11InputHooks : public platform::InputHooks {
 public:
  // `own` is shared with the keyboard that injects the program's keys.
  explicit X11InputHooks(OwnKeyStrokes& own) : own_(own) {}

  // Whether this display offers what the hooks need: XInput 2.2 or later, XTest, and a
  // grab of Ctrl+V the server accepts. The error says what is missing.
  static Status check_available();

  void run(const platform::HookProcedures& procedures,
           const std::function<void(platform::HooksInstalled)>& installed) override;

 private:
  OwnKeyStrokes& own_;
};

}  // namespace larkspan::linux_backend
