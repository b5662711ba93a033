#include "shortcut_service.h"

#include "x11.h"

#include <algorithm>
#include <string>

#include "key_symbols.h"
#include "larkspan/diagnostics.h"
#include "larkspan/shortcut.h"

namespace larkspan::linux_backend {

namespace {

std::string x_error_text(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return text;
}

// The events a grab delivers: the press, and the release so that it goes nowhere else.
struct GrabMask {
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  GrabMask() {
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_KeyRelease);
  }
};

}  // namespace

Result<X11ShortcutService*> X11ShortcutService::start() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
    return Error{"global shortcuts need an X11 session"};
  }
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  // GDK has already asked for XInput 2 on this connection (and a second, lower version
  // request would be refused); its presence is enough here.
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
    return Error{"the X server has no XInput extension"};
  }
  return new X11ShortcutService(gdk_display, display, opcode);
}

X11ShortcutService::X11ShortcutService(GdkDisplay* gdk_display, Display* display, int xi_opcode)
    : gdk_display_(gdk_display), display_(display), root_(DefaultRootWindow(display)), xi_opcode_(xi_opcode) {
  read_modifier_bits();
  gdk_window_add_filter(nullptr, &X11ShortcutService::filter, this);
  // GDK follows MappingNotify and XKB's new-keyboard and map notices and says so here.
  keys_changed_ = g_signal_connect(gdk_keymap_get_for_display(gdk_display_), "keys-changed",
                                   G_CALLBACK(&X11ShortcutService::on_keys_changed), this);
}

X11ShortcutService::~X11ShortcutService() {
  g_signal_handler_disconnect(gdk_keymap_get_for_display(gdk_display_), keys_changed_);
  gdk_window_remove_filter(nullptr, &X11ShortcutService::filter, this);
  for (const auto& r : registrations_) ungrab(r.keycode, r.value.modifiers);
}

void X11ShortcutService::read_modifier_bits() {
  num_lock_ = modifier_of(XK_Num_Lock, Mod2Mask);
  super_ = modifier_of(XK_Super_L, Mod4Mask);
}

unsigned X11ShortcutService::modifier_of(KeySym sym, unsigned fallback) const {
  KeyCode code = XKeysymToKeycode(display_, sym);
  XModifierKeymap* map = XGetModifierMapping(display_);
  if (map == nullptr || code == 0) {
    if (map != nullptr) XFreeModifiermap(map);
    return fallback;
  }
  unsigned found = 0;
  for (int mod = 0; mod < 8 && found == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[mod * map->max_keypermod + k] == code) {
        found = 1u << mod;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return found != 0 ? found : fallback;
}

std::vector<unsigned> X11ShortcutService::lock_variants() const {
  return {0u, LockMask, num_lock_, LockMask | num_lock_};
}

unsigned X11ShortcutService::keycode_of(KeySym sym) const {
  // GDK's keymap is the one brought up to date after a change; Xlib's own table may
  // still be the old one at that moment.
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_), static_cast<guint>(sym),
                                         &keys, &count)) {
    return 0;
  }
  unsigned best = 0;
  int best_rank = 4;
  for (gint i = 0; i < count; ++i) {
    const int rank = (keys[i].group == 0 ? 0 : 2) + (keys[i].level == 0 ? 0 : 1);
    if (rank < best_rank) {
      best_rank = rank;
      best = keys[i].keycode;
    }
  }
  g_free(keys);
  return best;
}

Result<ShortcutValue> X11ShortcutService::to_value(std::string_view spec) {
  std::optional<Shortcut> shortcut = decode_shortcut(spec);
  if (!shortcut) return Error{"The shortcut " + std::string(spec) + " cannot be read."};
  KeySym sym = keysym_of(shortcut->key);
  if (sym == NoSymbol || keycode_of(sym) == 0)
    return Error{"This keyboard has no " + shortcut->key + " key."};

  ShortcutValue value;
  value.key = static_cast<std::uint32_t>(sym);
  std::string text;
  if (shortcut->ctrl_down()) {
    value.modifiers |= ControlMask;
    text += "Ctrl+";
  }
  if (shortcut->has(kSuper)) {
    value.modifiers |= super_;
    text += "Super+";
  }
  if (shortcut->has(kAlt)) {
    value.modifiers |= Mod1Mask;
    text += "Alt+";
  }
  if (shortcut->has(kShift)) {
    value.modifiers |= ShiftMask;
    text += "Shift+";
  }
  value.text = text + shortcut->key;
  return value;
}

int X11ShortcutService::grab(unsigned keycode, unsigned modifiers) {
  std::vector<XIGrabModifiers> variants;
  for (unsigned variant : lock_variants()) {
    variants.push_back(XIGrabModifiers{static_cast<int>(modifiers | variant), 0});
  }
  // XInput 2's passive grabs do not meet core ones in the server's conflict check: a
  // core grab of the same combination, let go at once, finds out whether another client
  // holds it (BadAccess).
  gdk_x11_display_error_trap_push(gdk_display_);
  for (const auto& variant : variants) {
    XGrabKey(display_, static_cast<int>(keycode), static_cast<unsigned>(variant.modifiers), root_, False,
             GrabModeAsync, GrabModeAsync);
  }
  int held = gdk_x11_display_error_trap_pop(gdk_display_);
  gdk_x11_display_error_trap_push(gdk_display_);
  for (const auto& variant : variants) {
    XUngrabKey(display_, static_cast<int>(keycode), static_cast<unsigned>(variant.modifiers), root_);
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display_);
  if (held != 0) return held;

  GrabMask mask;
  // A combination another client holds comes back in the variants with its status; a
  // request the server refuses outright comes back as an error, which the trap collects.
  gdk_x11_display_error_trap_push(gdk_display_);
  int failed =
      XIGrabKeycode(display_, XIAllMasterDevices, static_cast<int>(keycode), root_, XIGrabModeAsync,
                    XIGrabModeAsync, False, &mask.mask, static_cast<int>(variants.size()), variants.data());
  int error = gdk_x11_display_error_trap_pop(gdk_display_);
  if (error == 0 && failed > 0) error = variants[0].status != 0 ? variants[0].status : BadAccess;
  return error;
}

void X11ShortcutService::ungrab(unsigned keycode, unsigned modifiers) {
  if (keycode == 0) return;
  std::vector<XIGrabModifiers> variants;
  for (unsigned variant : lock_variants()) {
    variants.push_back(XIGrabModifiers{static_cast<int>(modifiers | variant), 0});
  }
  gdk_x11_display_error_trap_push(gdk_display_);
  XIUngrabKeycode(display_, XIAllMasterDevices, static_cast<int>(keycode), root_,
                  static_cast<int>(variants.size()), variants.data());
  gdk_x11_display_error_trap_pop_ignored(gdk_display_);
}

Status X11ShortcutService::register_shortcut(const ShortcutValue& value, std::function<void()> on_press) {
  const unsigned keycode = keycode_of(static_cast<KeySym>(value.key));
  if (keycode == 0) return Error{"This keyboard has no key for " + value.text + "."};
  if (int error = grab(keycode, value.modifiers); error != 0) {
    ungrab(keycode, value.modifiers);
    if (error == BadAccess) return shortcut_taken(value);
    return Error{x_error_text(display_, error)};
  }
  registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                      [&](const Registration& r) { return r.value == value; }),
                       registrations_.end());
  registrations_.push_back(Registration{value, std::move(on_press), keycode});
  return {};
}

Status X11ShortcutService::unregister_shortcut(const ShortcutValue& value) {
  auto found = std::find_if(registrations_.begin(), registrations_.end(),
                            [&](const Registration& r) { return r.value == value; });
  if (found == registrations_.end()) return Error{"That shortcut is not registered."};
  const unsigned keycode = found->keycode;
  registrations_.erase(found);
  ungrab(keycode, value.modifiers);
  return {};
}

void X11ShortcutService::on_keys_changed(GdkKeymap*, gpointer data) {
  static_cast<X11ShortcutService*>(data)->grab_again();
}

void X11ShortcutService::grab_again() {
  // A grab that stays where it is is left alone, and a moved one is made at its new
  // key before the old one goes: a virtual keyboard sends its map just before its keys,
  // and a press must not fall into a moment with no grab at all.
  const unsigned old_num_lock = num_lock_;
  const unsigned old_super = super_;
  read_modifier_bits();
  const bool bits_moved = num_lock_ != old_num_lock || super_ != old_super;
  for (auto& r : registrations_) {
    const unsigned keycode = keycode_of(static_cast<KeySym>(r.value.key));
    if (keycode == r.keycode && !bits_moved) continue;
    const unsigned before = r.keycode;
    // The old grab goes with the lock bits it was made with. On the same key it must go
    // first (the old and new combinations overlap); on another key it goes last.
    auto let_go_of_old = [&] {
      const unsigned now_num_lock = num_lock_;
      num_lock_ = old_num_lock;
      ungrab(before, r.value.modifiers);
      num_lock_ = now_num_lock;
    };
    if (before != 0 && before == keycode) let_go_of_old();
    r.keycode = 0;
    if (keycode == 0) {
      log_line("the keyboard has no key for " + r.value.text + " any more; the shortcut waits for one");
    } else if (int error = grab(keycode, r.value.modifiers); error != 0) {
      ungrab(keycode, r.value.modifiers);
      log_line(
          "after the keyboard changed, " + r.value.text + " could not be taken again (" +
          (error == BadAccess ? std::string("another program holds it") : x_error_text(display_, error)) +
          ")");
    } else {
      r.keycode = keycode;
    }
    if (before != 0 && before != keycode) let_go_of_old();
  }
}

GdkFilterReturn X11ShortcutService::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<X11ShortcutService*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != GenericEvent) return GDK_FILTER_CONTINUE;
  XGenericEventCookie* cookie = &event->xcookie;
  if (cookie->extension != self->xi_opcode_ ||
      (cookie->evtype != XI_KeyPress && cookie->evtype != XI_KeyRelease)) {
    return GDK_FILTER_CONTINUE;
  }
  // GDK fetches the event's data before the filters run.
  const auto* key = static_cast<const XIDeviceEvent*>(cookie->data);
  if (key == nullptr || key->event != self->root_) return GDK_FILTER_CONTINUE;
  const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | self->super_;
  for (auto& r : self->registrations_) {
    if (r.keycode == 0 || static_cast<unsigned>(key->detail) != r.keycode) continue;
    if (cookie->evtype == XI_KeyRelease) return GDK_FILTER_REMOVE;
    if ((static_cast<unsigned>(key->mods.effective) & relevant) != r.value.modifiers) continue;
    // Auto-repeat while the key is held, as the server reports it: not a new press.
    if ((key->flags & XIKeyRepeat) != 0) return GDK_FILTER_REMOVE;
    // The handler may re-register shortcuts (and so change registrations_): call a copy.
    std::function<void()> on_press = r.on_press;
    if (on_press) on_press();
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace larkspan::linux_backend
