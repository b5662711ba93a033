#pragma once
// The global-shortcut service on X11: a passive key grab on the root window of the
// toolkit's display, for the combination itself and for its Caps Lock and Num Lock
// variants (a grab matches the modifier state exactly, and either lock would otherwise
// make the shortcut dead). Presses arrive through a GDK event filter on the main thread.
#include "x11.h"
#include <gdk/gdk.h>

#include <functional>
#include <string_view>
#include <vector>

#include "larkspan/services.h"

namespace larkspan::linux_backend {

class X11ShortcutService : public ShortcutService {
 public:
  // Fails when the toolkit's display is not an X11 one (a Wayland session).
  static Result<X11ShortcutService*> start();
  ~X11ShortcutService() override;

  Result<ShortcutValue> to_value(std::string_view spec) override;
  Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) override;
  Status unregister_shortcut(const ShortcutValue& value) override;

 private:
  X11ShortcutService(GdkDisplay* gdk_display, Display* display);
  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  // The modifier bit that carries this key symbol (Num Lock, Super), or the fallback.
  unsigned modifier_of(KeySym sym, unsigned fallback) const;
  std::vector<unsigned> lock_variants() const;
  void ungrab(const ShortcutValue& value);

  struct Registration {
    ShortcutValue value;
    std::function<void()> on_press;
    bool held = false;  // between the press and the release: auto-repeat is not a press
  };

  GdkDisplay* gdk_display_;
  Display* display_;
  Window root_;
  unsigned num_lock_ = 0;
  unsigned super_ = 0;
  std::vector<Registration> registrations_;
};

}  // namespace larkspan::linux_backend
