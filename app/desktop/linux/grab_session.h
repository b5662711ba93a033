#pragma once
// What the X11 grab thread decides, without X: each XI2 key event it reads becomes one
// KeyEvent for the keyboard procedure, and each event the server froze the keyboard for
// gets its answer (keep it, or replay it to the application), together with when to take
// and let go of the grab of the whole keyboard. The thread (input_hooks.cpp) only reads
// events, translates key codes and makes the X calls this asks for, so the choices can
// be driven from recorded event sequences in tests.
//
// Two roads bring key events. Raw events on the root window show every key of every
// device, but nothing can be held back through them. Grabbed events come through the
// passive grab of V with Ctrl on the focus window, and, while the procedures keep keys,
// through a grab of the whole keyboard; the keyboard stays frozen until each is
// answered. A grabbed key also has its raw twin (same key code, direction, source device
// and server time), which the server sends just before it; the twin must not reach the
// procedure a second time. So a raw event that may still get a grabbed twin (V's key
// code, or any key while a grab is active) waits, at most `twin_wait_ms`, and the events
// behind it wait with it, so that the procedure sees the keys in the order they were
// typed.
//
// A hold is answered neither way while it is timed: the keyboard stays frozen on the V
// press ("parked"), and the keys typed meanwhile wait in the server, in order, behind
// it. The raw events of the physical devices still come (only the master keyboard is
// frozen), so the procedure sees them at once. When they end the hold as an ordinary
// paste (V let go, another key, Ctrl let go) the V press is replayed: the application
// gets the original event, with the modifiers that were down when it was typed, and
// then every key typed after it, in order, and the program presses nothing itself.
// When the hold time runs out instead, the V press is kept and the waiting keys come to
// the grab thread one by one, each answered as the procedure already decided from its
// raw event.
#include <bitset>
#include <cstdint>
#include <deque>
#include <optional>

#include "own_strokes.h"
#include "platform/input.h"

namespace larkspan::linux_backend {

// One XI2 key event as the grab thread read it.
struct XiKeyEvent {
  bool grabbed = false;  // XI_KeyPress/XI_KeyRelease through a grab; false: a raw event
  // Press vs release. The server's auto-repeat of a held key (XIKeyRepeat, with
  // detectable auto-repeat: no release in between) is a press; the procedure knows it
  // for a repeat from its own record of the key.
  bool down = true;
  unsigned keycode = 0;
  std::uint16_t vk = 0;  // translated (vk_of_keysyms)
  bool xtest = false;    // the source device is an XTEST device: synthesised
  int sourceid = 0;
  std::uint32_t time = 0;  // server milliseconds
};

enum class GrabChange : std::uint8_t { None, Take, Release };

struct GrabAnswer {
  // Keep: the application never sees the event (XISyncDevice: the next one is ours to
  // answer too, while a grab lasts). Replay: delivered as if never grabbed
  // (XIReplayDevice, which also ends any grab of the keyboard).
  bool keep = false;
  // Take (again, after a replay) or let go of the grab of the whole keyboard.
  GrabChange grab = GrabChange::None;
  // Neither yet: the keyboard stays frozen on this event (a hold being timed) until
  // settle_park answers it.
  bool park = false;
};

class GrabSession {
 public:
  static constexpr std::int64_t twin_wait_ms = 40;
  // While the keyboard is grabbed every key comes through the grab, so its raw event
  // waits for its twin longer (the grab thread may be slow to answer the one before).
  static constexpr std::int64_t grabbed_twin_wait_ms = 500;

  GrabSession(const platform::HookProcedures& procedures, OwnKeyStrokes& own)
      : procedures_(procedures), own_(own) {}

  // V's key code under the current keyboard map.
  void set_v_keycode(unsigned keycode) { v_keycode_ = keycode; }

  void on_raw(const XiKeyEvent& event, std::int64_t now_ms);
  GrabAnswer on_grabbed(const XiKeyEvent& event, std::int64_t now_ms);
  // Time has passed: raw events whose twin did not come go to the procedure, and the
  // grab of the whole keyboard is let go once the procedures no longer keep keys (a
  // click closed the bubble, for instance). Release: ungrab now.
  GrabChange on_tick(std::int64_t now_ms);
  // When on_tick has something to do next (a waiting raw event); nothing: only while
  // the keyboard is grabbed is a regular look needed, at the caller's pace.
  std::optional<std::int64_t> next_deadline() const;

  // The answer to the parked event, once the hold is over; nothing while it goes on
  // (or nothing is parked).
  std::optional<GrabAnswer> settle_park();
  bool parked() const { return parked_; }

  bool keyboard_grabbed() const { return keyboard_grabbed_; }
  // The server refused the grab of the whole keyboard (or it ended on its own: the grab
  // window went away).
  void keyboard_grab_lost() { keyboard_grabbed_ = false; }

 private:
  struct Pending {
    XiKeyEvent event;
    std::int64_t until = 0;
  };

  static bool twins(const XiKeyEvent& a, const XiKeyEvent& b) {
    return a.keycode == b.keycode && a.down == b.down && a.time == b.time && a.sourceid == b.sourceid;
  }
  // Runs one event through the keyboard procedure: whether it says to swallow it.
  bool decide(const XiKeyEvent& event, std::int64_t now_ms);
  void hand_on_pending(std::int64_t now_ms, bool all);
  bool keeping() const;

  const platform::HookProcedures& procedures_;
  OwnKeyStrokes& own_;
  unsigned v_keycode_ = 0;
  std::deque<Pending> pending_;
  // Grabbed events handled before their raw twin came, so that it is dropped.
  std::deque<XiKeyEvent> handled_grabbed_;
  // Raw events the procedure decided while a hold was parked, with its answer: if the
  // hold becomes a bubble, their grabbed twins come later and get the same answer.
  struct Decided {
    XiKeyEvent event;
    bool swallow = false;
  };
  std::deque<Decided> decided_early_;
  bool parked_ = false;
  // A V press came through the passive grab and was kept: the server holds the
  // keyboard for us until V's release.
  bool passive_active_ = false;
  bool keyboard_grabbed_ = false;
  // Key codes whose press was kept and whose release has not come: what counts as
  // keeping keys when the procedures cannot say.
  std::bitset<256> kept_down_;
};

}  // namespace larkspan::linux_backend
