#pragma once
// The global-shortcut service on X11: a passive XInput 2 key grab on the root window of
// the toolkit's display, for the combination itself and for its Caps Lock and Num Lock
// variants (a grab matches the modifier state exactly, and either lock would otherwise
// make the shortcut dead). Presses arrive through a GDK event filter on the main thread.
//
// XInput 2 rather than a core grab: its key events say whether the server generated the
// press by auto-repeat. A held key is then told from a new press without a "held" flag
// that only a release clears; a release that never reaches this client (a focus change
// between windows while the key is down) would leave such a flag set and swallow the
// next real press.
//
// The shortcut is kept as a key symbol and grabbed by the keycode that carries it now;
// when the keyboard map changes (a layout switch, xmodmap, a virtual keyboard with its
// own map) the grabs are made again for the keycodes that carry the symbols then.
#include "x11.h"
#include <gdk/gdk.h>

#include <functional>
#include <string_view>
#include <vector>

#include "larkspan/services.h"

namespace larkspan::linux_backend {

class X11ShortcutService : public ShortcutService {
 public:
  // Fails when the toolkit's display is not an X11 one (a Wayland session), or when the
  // server has no XInput 2.
  static Result<X11ShortcutService*> start();
  ~X11ShortcutService() override;
  X11ShortcutService(const X11ShortcutService&) = delete;
  X11ShortcutService& operator=(const X11ShortcutService&) = delete;

  // The value's `key` is the key symbol; its `modifiers` are X modifier bits.
  Result<ShortcutValue> to_value(std::string_view spec) override;
  Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) override;
  Status unregister_shortcut(const ShortcutValue& value) override;

 private:
  X11ShortcutService(GdkDisplay* gdk_display, Display* display, int xi_opcode);
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static void on_keys_changed(GdkKeymap* keymap, gpointer self);
  void read_modifier_bits();
  // The modifier bit that carries this key symbol (Num Lock, Super), or the fallback.
  unsigned modifier_of(KeySym sym, unsigned fallback) const;
  std::vector<unsigned> lock_variants() const;
  // The keycode that types `sym` now (in the first group, without Shift where there is
  // such a key); 0 when no key does.
  unsigned keycode_of(KeySym sym) const;
  // The X error of the first variant that could not be grabbed (BadAccess: another
  // client holds it), or 0.
  int grab(unsigned keycode, unsigned modifiers);
  void ungrab(unsigned keycode, unsigned modifiers);
  void grab_again();

  struct Registration {
    ShortcutValue value;
    std::function<void()> on_press;
    unsigned keycode = 0;  // grabbed now; 0 while no key carries the symbol
  };

  GdkDisplay* gdk_display_;
  Display* display_;
  Window root_;
  int xi_opcode_;
  unsigned num_lock_ = 0;
  unsigned super_ = 0;
  gulong keys_changed_ = 0;
  std::vector<Registration> registrations_;
};

}  // namespace larkspan::linux_backend
