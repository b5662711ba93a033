#include "shortcut_service.h"

#include "x11.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "key_symbols.h"
#include "larkspan/shortcut.h"

namespace larkspan::linux_backend {

namespace {

std::string x_error_text(Display* display, int code) {
  char text[256] = {};
  XGetErrorText(display, code, text, sizeof text);
  return text;
}

}  // namespace

Result<X11ShortcutService*> X11ShortcutService::start() {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
    return Error{"global shortcuts need an X11 session"};
  }
  return new X11ShortcutService(gdk_display, GDK_DISPLAY_XDISPLAY(gdk_display));
}

X11ShortcutService::X11ShortcutService(GdkDisplay* gdk_display, Display* display)
    : gdk_display_(gdk_display), display_(display), root_(DefaultRootWindow(display)) {
  num_lock_ = modifier_of(XK_Num_Lock, Mod2Mask);
  super_ = modifier_of(XK_Super_L, Mod4Mask);
  gdk_window_add_filter(nullptr, &X11ShortcutService::filter, this);
}

X11ShortcutService::~X11ShortcutService() {
  gdk_window_remove_filter(nullptr, &X11ShortcutService::filter, this);
  for (const auto& r : registrations_) ungrab(r.value);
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

Result<ShortcutValue> X11ShortcutService::to_value(std::string_view spec) {
  std::optional<Shortcut> shortcut = decode_shortcut(spec);
  if (!shortcut) return Error{"The shortcut " + std::string(spec) + " cannot be read."};
  KeySym sym = keysym_of(shortcut->key);
  KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
  if (code == 0) return Error{"This keyboard has no " + shortcut->key + " key."};

  ShortcutValue value;
  value.key = code;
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

Status X11ShortcutService::register_shortcut(const ShortcutValue& value, std::function<void()> on_press) {
  // The grabs are answered asynchronously; the trap syncs and hands back the first error.
  // BadAccess is the server saying another client holds the combination.
  int first_error = 0;
  for (unsigned variant : lock_variants()) {
    gdk_x11_display_error_trap_push(gdk_display_);
    XGrabKey(display_, static_cast<int>(value.key), value.modifiers | variant, root_, False, GrabModeAsync,
             GrabModeAsync);
    int error = gdk_x11_display_error_trap_pop(gdk_display_);
    if (error != 0 && first_error == 0) first_error = error;
  }
  if (first_error != 0) {
    ungrab(value);
    if (first_error == BadAccess) return shortcut_taken(value);
    return Error{x_error_text(display_, first_error)};
  }
  registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                      [&](const Registration& r) { return r.value == value; }),
                       registrations_.end());
  registrations_.push_back(Registration{value, std::move(on_press)});
  return {};
}

void X11ShortcutService::ungrab(const ShortcutValue& value) {
  gdk_x11_display_error_trap_push(gdk_display_);
  for (unsigned variant : lock_variants()) {
    XUngrabKey(display_, static_cast<int>(value.key), value.modifiers | variant, root_);
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display_);
}

Status X11ShortcutService::unregister_shortcut(const ShortcutValue& value) {
  auto found = std::find_if(registrations_.begin(), registrations_.end(),
                            [&](const Registration& r) { return r.value == value; });
  if (found == registrations_.end()) return Error{"That shortcut is not registered."};
  registrations_.erase(found);
  ungrab(value);
  return {};
}

GdkFilterReturn X11ShortcutService::filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<X11ShortcutService*>(data);
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
  const XKeyEvent& key = event->xkey;
  unsigned relevant = ShiftMask | ControlMask | Mod1Mask | self->super_;
  for (auto& r : self->registrations_) {
    if (key.keycode != r.value.key) continue;
    if (event->type == KeyRelease) {
      if (!r.held) continue;
      r.held = false;
      return GDK_FILTER_REMOVE;
    }
    if ((key.state & relevant) != r.value.modifiers) continue;
    if (r.held) return GDK_FILTER_REMOVE;  // auto-repeat while held down
    r.held = true;
    // The handler may re-register shortcuts (and so change registrations_): call a copy.
    std::function<void()> on_press = r.on_press;
    if (on_press) on_press();
    return GDK_FILTER_REMOVE;
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace larkspan::linux_backend
