#pragma once
// Quick paste's keyboard and mouse hooks on X11. X has no hook that sees every key
// before the application does, but it lets a client grab a key and decide, while the
// keyboard waits, whether the application gets it after all:
// - a passive grab of V with Ctrl (and with Ctrl+Shift, for the chord), on the window
//   that has the keyboard focus, in synchronous mode, made only while quick paste is on:
//   the server hands that press to the grab thread and holds the keyboard until it is
//   answered, keep or replay. A hold leaves it unanswered until it is decided
//   (grab_session.h): a tap replays the original press, and the keys typed meanwhile
//   follow it in order, so an ordinary Ctrl+V is never typed again by the program;
// - while the procedures keep keys (an open bubble, the rest of a press they ate), a
//   grab of the whole keyboard on the same window, also synchronous, so every later key
//   can be kept or replayed in turn;
// - raw events on the root window from every physical device, which keep coming while
//   the master keyboard is frozen: the procedures' own record of the keys, the keys that
//   decide a hold, and clicks and the wheel, which pass on always (raw events cannot be
//   held back).
// The grab sits on the focus window, not the root: a grab on the root makes the server
// tell the focused application that its focus moved to the grab, and toolkits then drop
// their focused state (the caret goes, an input method loses its pre-edit text). Another
// program's grab of Ctrl+V on the root would be activated before it, so the thread looks
// for one, and quick paste turns itself off when it finds one.
//
// Everything runs on the hook thread, with an X connection of its own and no toolkit.
// The thread never waits for another: the procedures are lock-free and answered at once.
// The keyboard is frozen for the moment one event takes, and during a hold from the V
// press until the V release, another key or the end of the hold time, whichever comes
// first; the keys typed meanwhile wait in the server, in order. A stopped program (a
// debugger, SIGSTOP) leaves the keyboard frozen from its next Ctrl+V until it runs again:
// the server gives a synchronous grab no time limit, and a held-back press needs one.
// If the program dies, the server ends its grabs with the connection.
#include <string_view>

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
  // Whether check_available failed because another program holds Ctrl+V.
  static bool taken_elsewhere(const Status& available) {
    return !available && available.error().message == taken_elsewhere_message;
  }
  static constexpr std::string_view taken_elsewhere_message =
      "the X server refused the grab of Ctrl+V (another program holds it)";

  void run(const platform::HookProcedures& procedures,
           const std::function<void(platform::HooksInstalled)>& installed) override;

 private:
  OwnKeyStrokes& own_;
};

}  // namespace larkspan::linux_backend
