#include "input_hooks.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grab_session.h"
#include "key_symbols.h"
#include "larkspan/diagnostics.h"
#include "x11.h"
#include "x11_errors.h"

namespace larkspan::linux_backend {
namespace {

using platform::MouseAction;

std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// While the whole keyboard is grabbed, how often the thread looks whether the
// procedures still keep keys (a click or a command may have closed the bubble).
constexpr std::int64_t grab_look_ms = 50;
// While a hold is parked, how often it looks whether the worker has ended it (the hold
// time ran out and the bubble opens).
constexpr std::int64_t park_look_ms = 5;
// How often the thread looks whether quick paste was turned on or off.
constexpr std::int64_t armed_look_ms = 250;
// How long a physical Ctrl+V's raw press may go without its grabbed twin before the
// thread looks whether another program's grab took it. (Both are made in the same pass
// of the server and come back to back, unless the keyboard is frozen.)
constexpr std::int64_t missed_twin_ms = 250;

// XInput 2.2 is the first version with the passive key grabs and raw events delivered
// whatever grab is active.
bool has_xinput_22(Display* d, int* opcode) {
  int event = 0, error = 0;
  if (!XQueryExtension(d, "XInputExtension", opcode, &event, &error)) return false;
  int major = 2, minor = 2;
  return XIQueryVersion(d, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2));
}

bool has_xtest(Display* d) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(d, &event, &error, &major, &minor) != 0;
}

// The modifier states Ctrl+V is grabbed under: Ctrl (hold) and Ctrl+Shift (chord),
// each also with Caps Lock, Num Lock or both on, since a passive grab matches the exact
// state.
std::vector<XIGrabModifiers> grab_modifiers(Display* d, bool with_shift = true) {
  const unsigned num_lock = XkbKeysymToModifiers(d, XK_Num_Lock);
  std::vector<XIGrabModifiers> mods;
  for (unsigned base : {unsigned{ControlMask}, unsigned{ControlMask | ShiftMask}}) {
    if (!with_shift && (base & ShiftMask) != 0) continue;
    for (unsigned locks : {0u, unsigned{LockMask}, num_lock, LockMask | num_lock}) {
      const int value = static_cast<int>(base | locks);
      if (std::none_of(mods.begin(), mods.end(),
                       [&](const XIGrabModifiers& m) { return m.modifiers == value; })) {
        mods.push_back({value, 0});
      }
    }
  }
  return mods;
}

// A grab of the core protocol and one of XInput 2 never refuse each other, and most
// programs grab keys with the core protocol: so that kind is tried too, in synchronous
// mode, so that a key that meets it in the moment it exists is replayed, not lost
// (GrabThread::handle). True when the server refused it: another client holds it.
bool core_root_grab_taken(OwnDisplay& display, unsigned keycode, const std::vector<XIGrabModifiers>& mods) {
  Display* d = display.get();
  const Window root = DefaultRootWindow(d);
  XSync(d, False);
  (void)display.take_error();
  for (const XIGrabModifiers& m : mods) {
    XGrabKey(d, static_cast<int>(keycode), static_cast<unsigned>(m.modifiers), root, False, GrabModeAsync,
             GrabModeSync);
  }
  XSync(d, False);
  const bool refused = display.take_error() == BadAccess;
  for (const XIGrabModifiers& m : mods)
    XUngrabKey(d, static_cast<int>(keycode), static_cast<unsigned>(m.modifiers), root);
  XSync(d, False);
  return refused;
}

class KeyEventMask {
 public:
  KeyEventMask() {
    XISetMask(bits_.data(), XI_KeyPress);
    XISetMask(bits_.data(), XI_KeyRelease);
    mask_.deviceid = XIAllMasterDevices;
    mask_.mask_len = static_cast<int>(bits_.size());
    mask_.mask = bits_.data();
  }
  XIEventMask* get() { return &mask_; }

 private:
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits_{};
  XIEventMask mask_{};
};

class GrabThread {
 public:
  GrabThread(Display* d, int xi_opcode, const platform::HookProcedures& procedures, OwnKeyStrokes& own)
      : d_(d),
        root_(DefaultRootWindow(d)),
        xi_opcode_(xi_opcode),
        procedures_(procedures),
        own_(own),
        session_(procedures, own) {}

  // Selects the events and puts the first grab in place; false (with the reason logged)
  // when there is no V or no keyboard to grab.
  bool start(OwnDisplay& display);
  [[noreturn]] void loop();

 private:
  void select_events();
  void load_keyboard_map();
  void find_xtest_devices();
  Window focus_window();
  // Moves the passive grab of Ctrl+V to `window` (None: no grab); false when the server
  // refused it.
  bool grab_on(Window window);
  // The grab on the focus window while quick paste is on, none while it is off.
  void follow_focus();
  // Whether another client holds a grab of Ctrl+V on the root window, which the server
  // would activate before the one on the focus window: both programs would answer it.
  bool root_grab_taken();
  // Lets go of Ctrl+V for good, once another program has taken it.
  void give_up();
  // Looks for another program's grab once a Ctrl+V went past the grab (its grabbed
  // twin never came): a test grab made at any other moment could meet a Ctrl+V itself.
  void check_conflict();
  void check_missed_twin(std::int64_t now);
  // Answers the parked press once the hold is over.
  void settle_park();
  void handle(XEvent& event);
  void handle_xi(XGenericEventCookie& cookie);
  void on_key(const XIDeviceEvent& e);
  void on_raw_key(const XIRawEvent& e, bool down);
  void on_raw_button(const XIRawEvent& e, bool down);
  void release_keyboard();
  // Tells the keyboard whether the whole keyboard is grabbed, once the server agrees.
  void publish_grab_state();
  XiKeyEvent translate(unsigned keycode, bool down, int sourceid, Time time, bool num_lock) const;
  // The modifiers down are Ctrl keys only.
  bool only_ctrl_down() const {
    bool ctrl = false;
    for (unsigned code = 0; code < modifiers_down_.size(); ++code) {
      if (!modifiers_down_.test(code)) continue;
      const KeySym sym = symbols_[code][0];
      if (sym != XK_Control_L && sym != XK_Control_R) return false;
      ctrl = true;
    }
    return ctrl;
  }
  bool is_xtest(int sourceid) const {
    return std::find(xtest_devices_.begin(), xtest_devices_.end(), sourceid) != xtest_devices_.end();
  }

  Display* d_;
  Window root_;
  int xi_opcode_;
  int xkb_event_base_ = -1;
  OwnDisplay* display_ = nullptr;
  const platform::HookProcedures& procedures_;
  OwnKeyStrokes& own_;
  GrabSession session_;
  KeyEventMask key_mask_;
  std::vector<int> xtest_devices_;
  // The master keyboards the passive grab is made for, one by one: Xorg 21 does not
  // replay an event that met a grab made for all master devices at once (it went to the
  // grab again, and on to nobody).
  std::vector<int> master_keyboards_;
  // The first group's symbols of each key code, without and with Shift.
  std::array<std::array<KeySym, 2>, 256> symbols_{};
  unsigned v_keycode_ = 0;
  unsigned num_lock_mask_ = 0;
  bool num_lock_ = false;
  std::vector<XIGrabModifiers> modifiers_;
  std::vector<XIGrabModifiers> grabbed_modifiers_;  // what the grab on grab_window_ was made with
  Window grab_window_ = None;
  unsigned grabbed_keycode_ = 0;
  std::vector<int> grabbed_keyboards_;
  bool map_changed_ = false;
  int keyboard_device_ = XIAllMasterDevices;  // the master keyboard of the last grabbed event
  Atom net_active_window_ = None;
  bool told_refused_ = false;
  bool given_up_ = false;
  // A physical V pressed with Ctrl alone, while the grab was in place: its raw event,
  // until its grabbed twin comes.
  std::optional<XiKeyEvent> awaiting_twin_;
  std::int64_t awaiting_until_ = 0;
  // Ctrl, Shift, Alt and Super keys down, as the raw events show them.
  std::bitset<256> modifiers_down_;
  // The press the keyboard is frozen on while a hold is timed: its device and window.
  int parked_device_ = 0;
  Window parked_window_ = None;
};

void GrabThread::select_events() {
  // Raw events of every device: the physical ones' keep coming while the master keyboard
  // is frozen on a held-back press (those of the master would wait behind it), and they
  // are all the hold needs to see. The masters' copies are passed over (on_raw_*).
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_RawKeyPress);
  XISetMask(bits.data(), XI_RawKeyRelease);
  XISetMask(bits.data(), XI_RawButtonPress);
  XISetMask(bits.data(), XI_RawButtonRelease);
  XISetMask(bits.data(), XI_HierarchyChanged);
  XIEventMask mask{XIAllDevices, static_cast<int>(bits.size()), bits.data()};
  XISelectEvents(d_, root_, &mask, 1);
  // The active window: the focus is about to move, and the grab with it.
  XSelectInput(d_, root_, PropertyChangeMask);
  net_active_window_ = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
  // A new keyboard or layout moves V to another key code.
  int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  if (XkbQueryExtension(d_, &opcode, &xkb_event_base_, &error, &major, &minor)) {
    XkbSelectEvents(d_, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
  }
  // Auto-repeat as presses without releases in between, marked as repeats.
  XkbSetDetectableAutoRepeat(d_, True, nullptr);
}

void GrabThread::load_keyboard_map() {
  for (unsigned code = 0; code < symbols_.size(); ++code) {
    symbols_[code][0] = XkbKeycodeToKeysym(d_, static_cast<KeyCode>(code), 0, 0);
    symbols_[code][1] = XkbKeycodeToKeysym(d_, static_cast<KeyCode>(code), 0, 1);
  }
  num_lock_mask_ = XkbKeysymToModifiers(d_, XK_Num_Lock);
  modifiers_ = grab_modifiers(d_);
  v_keycode_ = XKeysymToKeycode(d_, XK_v);
  session_.set_v_keycode(v_keycode_);
  // V's key code or Num Lock's modifier may have moved: the grab is made again.
  map_changed_ = true;
}

void GrabThread::find_xtest_devices() {
  xtest_devices_.clear();
  master_keyboards_.clear();
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(d_, XIAllDevices, &count);
  for (int i = 0; i < count; ++i) {
    const XIDeviceInfo& device = devices[i];
    if ((device.use == XISlaveKeyboard || device.use == XISlavePointer) && device.name != nullptr &&
        std::strstr(device.name, "XTEST") != nullptr) {
      xtest_devices_.push_back(device.deviceid);
    }
    if (device.use == XIMasterKeyboard) master_keyboards_.push_back(device.deviceid);
  }
  if (devices != nullptr) XIFreeDeviceInfo(devices);
}

Window GrabThread::focus_window() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d_, &focus, &revert);
  // Focus follows the pointer (PointerRoot) or nothing has it: only the root is left.
  if (focus == None || focus == PointerRoot) return root_;
  return focus;
}

bool GrabThread::grab_on(Window window) {
  if (window == grab_window_ && !map_changed_ && master_keyboards_ == grabbed_keyboards_) return true;
  map_changed_ = false;
  if (grab_window_ != None && grabbed_keycode_ != 0) {
    // Fails harmlessly when the window has gone (and its grabs with it).
    for (int device : grabbed_keyboards_) {
      XIUngrabKeycode(d_, device, static_cast<int>(grabbed_keycode_), grab_window_,
                      static_cast<int>(grabbed_modifiers_.size()), grabbed_modifiers_.data());
    }
  }
  grab_window_ = None;
  grabbed_keycode_ = 0;
  grabbed_keyboards_.clear();
  if (window == None) return true;
  if (v_keycode_ == 0 || master_keyboards_.empty()) return false;  // no V, or no keyboard
  // Only a refused Ctrl+V counts: Ctrl+Shift+V may already be someone's shortcut on the
  // root window (the program's own window shortcut by default), which only takes the
  // chord away there.
  //
  // On the root window (no window has the focus: no window manager, or focus follows the
  // pointer) Ctrl+Shift+V is left alone: a grab there of the window shortcut, made for
  // the core protocol, would be passed over by the replay of a key this grab met first.
  std::vector<XIGrabModifiers> chosen = modifiers_;
  if (window == root_) {
    std::erase_if(chosen, [](const XIGrabModifiers& m) {
      return (static_cast<unsigned>(m.modifiers) & ShiftMask) != 0;
    });
  }
  bool failed = false;
  for (int device : master_keyboards_) {
    std::vector<XIGrabModifiers> mods = chosen;
    if (XIGrabKeycode(d_, device, static_cast<int>(v_keycode_), window, XIGrabModeSync, XIGrabModeAsync,
                      False, key_mask_.get(), static_cast<int>(mods.size()), mods.data()) != 0) {
      failed = failed || std::any_of(mods.begin(), mods.end(), [](const XIGrabModifiers& m) {
                 return m.status != 0 && (static_cast<unsigned>(m.modifiers) & ShiftMask) == 0;
               });
    }
  }
  XSync(d_, False);
  const int error = display_->take_error();
  // Whatever part was granted is taken back on the next move. (A refused combination is
  // an answer, not an error on the connection.)
  grab_window_ = window;
  grabbed_keycode_ = v_keycode_;
  grabbed_keyboards_ = master_keyboards_;
  grabbed_modifiers_ = chosen;
  if (failed || error != 0) {
    if (window == root_ && error == 0) {
      // On the root window the refusal is another program's grab of the whole screen.
      give_up();
      return false;
    }
    if (!told_refused_ && error != BadWindow) {
      log_line(
          "quick paste: the server refused the grab of Ctrl+V on the focused window (another program "
          "holds it); Ctrl+V there is left alone");
      told_refused_ = true;
    }
    return false;
  }
  return true;
}

void GrabThread::follow_focus() {
  const bool armed = !given_up_ && (!procedures_.armed || procedures_.armed());
  grab_on(armed ? focus_window() : None);
}

bool GrabThread::root_grab_taken() {
  if (v_keycode_ == 0 || master_keyboards_.empty()) return false;
  // Ctrl alone, with the locks: a shortcut of Ctrl+Shift+V elsewhere only takes the chord.
  std::vector<XIGrabModifiers> plain = grab_modifiers(d_, false);
  bool taken = false;
  for (int device : master_keyboards_) {
    std::vector<XIGrabModifiers> mods = plain;
    if (XIGrabKeycode(d_, device, static_cast<int>(v_keycode_), root_, XIGrabModeSync, XIGrabModeAsync, False,
                      key_mask_.get(), static_cast<int>(mods.size()), mods.data()) != 0) {
      taken = true;
    }
    // Takes back only what this client was granted; the other program's grab stays.
    XIUngrabKeycode(d_, device, static_cast<int>(v_keycode_), root_, static_cast<int>(plain.size()),
                    plain.data());
  }
  XSync(d_, False);
  (void)display_->take_error();
  return taken || core_root_grab_taken(*display_, v_keycode_, plain);
}

void GrabThread::give_up() {
  if (given_up_) return;
  given_up_ = true;
  grab_on(None);
  XFlush(d_);
  if (procedures_.taken_elsewhere) procedures_.taken_elsewhere();
}

void GrabThread::check_conflict() {
  if (given_up_ || grab_window_ == root_) return;  // on the root, the grab's refusal tells
  if (root_grab_taken()) give_up();
}

void GrabThread::check_missed_twin(std::int64_t now) {
  if (!awaiting_twin_ || now < awaiting_until_) return;
  awaiting_twin_.reset();
  check_conflict();
}

bool GrabThread::start(OwnDisplay& display) {
  display_ = &display;
  select_events();
  load_keyboard_map();
  find_xtest_devices();
  if (v_keycode_ == 0) {
    log_line("quick paste could not start: the keyboard map has no V");
    return false;
  }
  if (master_keyboards_.empty()) {
    log_line("quick paste could not start: the X server has no keyboard");
    return false;
  }
  // Another program's grab of the whole screen: quick paste turns itself off. A grab
  // refused on this window only (logged) is no reason to stop: the focus moves on.
  check_conflict();
  follow_focus();
  XFlush(d_);
  return true;
}

XiKeyEvent GrabThread::translate(unsigned keycode, bool down, int sourceid, Time time, bool num_lock) const {
  XiKeyEvent event;
  event.down = down;
  event.keycode = keycode;
  if (keycode < symbols_.size())
    event.vk = vk_of_keysyms(symbols_[keycode][0], symbols_[keycode][1], num_lock);
  event.xtest = is_xtest(sourceid);
  event.sourceid = sourceid;
  event.time = static_cast<std::uint32_t>(time);
  return event;
}

void GrabThread::release_keyboard() { XIUngrabDevice(d_, keyboard_device_, CurrentTime); }

void GrabThread::publish_grab_state() {
  const bool grabbed = session_.keyboard_grabbed();
  if (grabbed == own_.keyboard_grabbed()) return;
  if (!grabbed) XSync(d_, False);
  own_.set_keyboard_grabbed(grabbed);
}

void GrabThread::on_key(const XIDeviceEvent& e) {
  num_lock_ = (static_cast<unsigned>(e.mods.effective) & num_lock_mask_) != 0;
  XiKeyEvent event =
      translate(static_cast<unsigned>(e.detail), e.evtype == XI_KeyPress, e.sourceid, e.time, num_lock_);
  event.grabbed = true;
  keyboard_device_ = e.deviceid;
  if (awaiting_twin_ && awaiting_twin_->keycode == event.keycode && awaiting_twin_->time == event.time)
    awaiting_twin_.reset();
  const GrabAnswer answer = session_.on_grabbed(event, steady_ms());
  if (answer.park) {
    // No answer yet: the keyboard stays frozen on the V press while the hold is timed.
    parked_device_ = e.deviceid;
    parked_window_ = e.event;
    return;
  }
  const auto take = [&] {
    // On the window the event went to: the focus window's grab, so the application
    // keeps its focused state.
    if (XIGrabDevice(d_, e.deviceid, e.event, CurrentTime, None, XIGrabModeSync, XIGrabModeAsync, False,
                     key_mask_.get()) != GrabSuccess) {
      session_.keyboard_grab_lost();
    }
  };
  if (answer.keep) {
    if (answer.grab == GrabChange::Take) take();
    if (answer.grab == GrabChange::Release) {
      // Ungrabbed while still frozen: the keys queued behind this one are handled as if
      // there had been no grab. (XIAsyncDevice first would hand them to this thread
      // through the thawed grab, where they could no longer be replayed.)
      release_keyboard();
    } else {
      XIAllowEvents(d_, e.deviceid, XISyncDevice, CurrentTime);
    }
  } else {
    XIAllowEvents(d_, e.deviceid, XIReplayDevice, CurrentTime);
    if (answer.grab == GrabChange::Take) {
      take();
      // A synchronous grab freezes the keyboard from its first moment: let the next key
      // come (to this thread, to be answered in turn).
      XIAllowEvents(d_, e.deviceid, XISyncDevice, CurrentTime);
    }
  }
  XFlush(d_);
  publish_grab_state();
}

void GrabThread::settle_park() {
  const std::optional<GrabAnswer> answer = session_.settle_park();
  if (!answer) return;
  if (!answer->keep) {
    // The original press, with the modifiers it was typed with, and the keys behind it.
    XIAllowEvents(d_, parked_device_, XIReplayDevice, CurrentTime);
  } else {
    if (answer->grab == GrabChange::Take &&
        XIGrabDevice(d_, parked_device_, parked_window_, CurrentTime, None, XIGrabModeSync, XIGrabModeAsync,
                     False, key_mask_.get()) != GrabSuccess) {
      session_.keyboard_grab_lost();
    }
    XIAllowEvents(d_, parked_device_, XISyncDevice, CurrentTime);
  }
  keyboard_device_ = parked_device_;
  XFlush(d_);
  publish_grab_state();
}

void GrabThread::on_raw_key(const XIRawEvent& e, bool down) {
  // The master keyboard's copy: its physical device's event came already.
  if (e.deviceid != e.sourceid) return;
  const auto keycode = static_cast<unsigned>(e.detail);
  // The first moment of a Ctrl+V: the grab must be on the window that has the focus now,
  // before V arrives.
  if (down && keycode < symbols_.size() &&
      (symbols_[keycode][0] == XK_Control_L || symbols_[keycode][0] == XK_Control_R)) {
    follow_focus();
  }
  const XiKeyEvent event = translate(keycode, down, e.sourceid, e.time, num_lock_);
  if (keycode < symbols_.size()) {
    const KeySym sym = symbols_[keycode][0];
    const bool modifier = sym == XK_Control_L || sym == XK_Control_R || sym == XK_Shift_L ||
                          sym == XK_Shift_R || sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Super_L ||
                          sym == XK_Super_R || sym == XK_Meta_L || sym == XK_Meta_R ||
                          sym == XK_ISO_Level3_Shift;
    if (modifier) modifiers_down_.set(keycode, down);
  }
  // A physical Ctrl+V (Ctrl alone) that the grab in place should take. The keyboard is
  // not frozen now, so its grabbed twin follows at once, unless another grab took it.
  if (down && keycode == v_keycode_ && !event.xtest && grab_window_ != None && !given_up_ &&
      !session_.parked() && !session_.keyboard_grabbed() && only_ctrl_down()) {
    awaiting_twin_ = event;
    awaiting_until_ = steady_ms() + missed_twin_ms;
  }
  session_.on_raw(event, steady_ms());
}

void GrabThread::on_raw_button(const XIRawEvent& e, bool down) {
  if (!procedures_.mouse || e.deviceid != e.sourceid) return;
  platform::MouseEvent event;
  switch (e.detail) {
    case 1:
      event.action = down ? MouseAction::LeftDown : MouseAction::LeftUp;
      break;
    case 2:
      event.action = down ? MouseAction::MiddleDown : MouseAction::MiddleUp;
      break;
    case 3:
      event.action = down ? MouseAction::RightDown : MouseAction::RightUp;
      break;
    case 4:  // the wheel turned away from the user
    case 5:
      if (!down) return;  // each notch is a press and a release
      event.action = MouseAction::Wheel;
      event.wheel = e.detail == 4 ? 120 : -120;
      break;
    default:
      event.action = MouseAction::Other;  // the horizontal wheel, the side buttons
  }
  Window root = None, child = None;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d_, root_, &root, &child, &x, &y, &wx, &wy, &mask);
  event.x = x;
  event.y = y;
  event.injected = is_xtest(e.sourceid);
  event.time_ms = static_cast<std::uint32_t>(e.time);
  // A raw event cannot be held back: the click or the wheel reaches its window whatever
  // the procedure says.
  (void)procedures_.mouse(event);
}

void GrabThread::handle_xi(XGenericEventCookie& cookie) {
  switch (cookie.evtype) {
    case XI_KeyPress:
    case XI_KeyRelease:
      on_key(*static_cast<XIDeviceEvent*>(cookie.data));
      break;
    case XI_RawKeyPress:
    case XI_RawKeyRelease:
      on_raw_key(*static_cast<XIRawEvent*>(cookie.data), cookie.evtype == XI_RawKeyPress);
      break;
    case XI_RawButtonPress:
    case XI_RawButtonRelease:
      on_raw_button(*static_cast<XIRawEvent*>(cookie.data), cookie.evtype == XI_RawButtonPress);
      break;
    case XI_HierarchyChanged:
      find_xtest_devices();
      follow_focus();
      break;
    default:
      break;
  }
}

void GrabThread::handle(XEvent& event) {
  if (event.type == KeyPress || event.type == KeyRelease) {
    // A key met the test grab of core_root_grab_taken in the moment it existed: on its
    // way, as if that grab had not been there.
    XAllowEvents(d_, ReplayKeyboard, CurrentTime);
    return;
  }
  if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_) {
    if (XGetEventData(d_, &event.xcookie)) {
      handle_xi(event.xcookie);
      XFreeEventData(d_, &event.xcookie);
    }
    return;
  }
  if (event.type == PropertyNotify && event.xproperty.atom == net_active_window_) {
    follow_focus();
    return;
  }
  if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    load_keyboard_map();
    follow_focus();
    return;
  }
  if (xkb_event_base_ >= 0 && event.type == xkb_event_base_) {
    const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
    if (xkb.xkb_type == XkbNewKeyboardNotify || xkb.xkb_type == XkbMapNotify) {
      load_keyboard_map();
      follow_focus();
    }
  }
}

void GrabThread::loop() {
  const int fd = ConnectionNumber(d_);
  for (;;) {
    while (XPending(d_) > 0) {
      XEvent event;
      XNextEvent(d_, &event);
      handle(event);
    }
    settle_park();
    const std::int64_t now = steady_ms();
    if (session_.on_tick(now) == GrabChange::Release) release_keyboard();
    if (!session_.parked() && !session_.keyboard_grabbed()) {
      // Turned on or off in the settings: the grab follows at once, not at the next Ctrl.
      const bool armed = !given_up_ && (!procedures_.armed || procedures_.armed());
      if (armed != (grab_window_ != None)) follow_focus();
      check_missed_twin(now);
    }
    XFlush(d_);
    publish_grab_state();
    if (XPending(d_) > 0) continue;
    std::int64_t timeout = armed_look_ms;
    if (auto deadline = session_.next_deadline())
      timeout = std::min(timeout, std::max<std::int64_t>(0, *deadline - now));
    if (awaiting_twin_) timeout = std::min(timeout, std::max<std::int64_t>(0, awaiting_until_ - now));
    if (session_.keyboard_grabbed()) timeout = std::min(timeout, grab_look_ms);
    if (session_.parked()) timeout = std::min(timeout, park_look_ms);
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(timeout));
  }
}

}  // namespace

Status X11InputHooks::check_available() {
  OwnDisplay display;
  Display* d = display.get();
  if (d == nullptr) return Error{"no X display to open"};
  int opcode = 0;
  if (!has_xinput_22(d, &opcode)) return Error{"the X server has no XInput 2.2"};
  if (!has_xtest(d)) return Error{"the X server has no XTest extension"};
  const unsigned v = XKeysymToKeycode(d, XK_v);
  if (v == 0) return Error{"the keyboard map has no V"};
  // The grab the hooks will make, tried once on the root window.
  int keyboard = 0;
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(d, XIAllMasterDevices, &count);
  for (int i = 0; i < count && keyboard == 0; ++i) {
    if (devices[i].use == XIMasterKeyboard) keyboard = devices[i].deviceid;
  }
  if (devices != nullptr) XIFreeDeviceInfo(devices);
  if (keyboard == 0) return Error{"the X server has no keyboard"};
  // Ctrl+V alone: another program's shortcut on Ctrl+Shift+V only takes the chord away.
  KeyEventMask mask;
  std::vector<XIGrabModifiers> mods = grab_modifiers(d, false);
  const int failed =
      XIGrabKeycode(d, keyboard, static_cast<int>(v), DefaultRootWindow(d), XIGrabModeSync, XIGrabModeAsync,
                    False, mask.get(), static_cast<int>(mods.size()), mods.data());
  XIUngrabKeycode(d, keyboard, static_cast<int>(v), DefaultRootWindow(d), static_cast<int>(mods.size()),
                  mods.data());
  XSync(d, False);
  if (failed != 0 || display.take_error() != 0 || core_root_grab_taken(display, v, mods))
    return Error{std::string(taken_elsewhere_message)};
  return {};
}

void X11InputHooks::run(const platform::HookProcedures& procedures,
                        const std::function<void(platform::HooksInstalled)>& installed) {
  auto display = std::make_unique<OwnDisplay>();
  Display* d = display->get();
  int opcode = 0;
  if (d == nullptr || !has_xinput_22(d, &opcode)) {
    installed({.keyboard = false, .mouse = false});
    return;
  }
  GrabThread thread(d, opcode, procedures, own_);
  if (!thread.start(*display)) {
    installed({.keyboard = false, .mouse = false});
    return;
  }
  installed({.keyboard = true, .mouse = true, .replays_held_press = true});
  thread.loop();
}

}  // namespace larkspan::linux_backend
