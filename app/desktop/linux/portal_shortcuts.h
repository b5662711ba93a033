#pragma once
// The global-shortcut service of a Wayland session whose desktop offers the
// GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts on the session bus):
// the program runs through XWayland, where a key grab only sees keys typed into X11
// windows; the portal's shortcut works whatever window has the focus.
//
// A portal's "yes" is not trusted: some desktops answer every request with success and
// bind nothing (Plasma 5.27 binds only the shortcuts given when the session is created,
// and its bind request opens System Settings instead), and some advertise the interface
// but cannot make a session. So the X11 grab (the fallback service) is made first and
// stays until the portal shows that the shortcut is bound: ListShortcuts lists it with
// keys, or an Activated signal arrives for it. It comes back whenever the session fails,
// is closed by the desktop, or the portal leaves the bus.
//
// Registering creates a portal session that carries the shortcut ("window", with the
// spec as its preferred trigger), then lists the session's shortcuts; only when the
// portal did not take the shortcut from the session's creation is it bound with
// BindShortcuts (where the desktop may ask the user to confirm or change it), and listed
// again. Every step answers later (the portal's Request/Response), so registering
// succeeds at once, and what the portal finally did is one "clip: " line and a call of
// the reach listener. The session's Activated signal for "window" calls the handler, on
// the main thread. A new registration closes the old session and opens another.
#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "larkspan/services.h"

namespace larkspan::linux_backend {

// What the settings panel says where no portal binds the shortcut: the shortcut grabbed
// through XWayland works only in X11 windows, and the desktop's own keyboard settings
// can start the program, whose second start opens the window.
inline constexpr const char* wayland_shortcut_hint =
    "In this Wayland session the shortcut works only while an X11 app has the focus. To open the window "
    "from any app, add a shortcut in your desktop’s keyboard settings that runs the command larkspan.";

// The start-up line for the same case, with the shortcut's display text.
std::string x11_only_line(const std::string& shortcut_text);

class PortalShortcutService : public ShortcutService {
 public:
  // Told on the main thread whether the desktop binds the shortcut now (true) or only
  // the X11 grab holds it (false); called at every change.
  using ReachListener = std::function<void(bool everywhere)>;

  // Fails when the session bus has no GlobalShortcuts portal (asked synchronously,
  // with a short time limit, at start). `fallback` (may be null) holds the shortcut as
  // an X11 grab whenever the portal does not.
  static Result<PortalShortcutService*> start(std::unique_ptr<ShortcutService> fallback,
                                              ReachListener on_reach);
  ~PortalShortcutService() override;
  PortalShortcutService(const PortalShortcutService&) = delete;
  PortalShortcutService& operator=(const PortalShortcutService&) = delete;

  // The value's `key` is the key symbol; `text` the display form ("Ctrl+Shift+V").
  Result<ShortcutValue> to_value(std::string_view spec) override;
  Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) override;
  Status unregister_shortcut(const ShortcutValue& value) override;

  // The portal's form of a shortcut: "CTRL+SHIFT+v" (modifiers, then the key's XKB
  // symbol name), which Plasma's parser reads too.
  static std::string trigger_of(const ShortcutValue& value);

 private:
  PortalShortcutService(GDBusConnection* bus, std::unique_ptr<ShortcutService> fallback,
                        ReachListener on_reach);
  // A portal call answered by a Response signal on its request object. A call the
  // portal refuses outright answers `on_response` with 3 and no results.
  void call_with_response(const char* method, GVariant* parameters, const std::string& token,
                          std::function<void(guint32 response, GVariant* results)> on_response);
  GVariant* shortcuts_argument() const;
  void create_session();
  void list(bool after_bind);
  void bind();
  void close_session();
  // The portal binds the shortcut (the keys it reports, or "" when only an Activated
  // signal showed it): the X11 grab goes.
  void bound(const std::string& keys);
  // The portal does not bind it (why): the X11 grab comes back.
  void unbound(const std::string& why);
  void grab();
  void let_go();
  static void on_activated(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                           const gchar* signal, GVariant* parameters, gpointer self);

  struct Registration {
    ShortcutValue value;
    std::function<void()> on_press;
    std::optional<ShortcutValue> x11;  // the fallback's value of the same spec
    bool grabbed = false;              // the fallback holds it now
    std::optional<bool> everywhere;    // what the listener was last told
  };

  GDBusConnection* bus_;
  std::unique_ptr<ShortcutService> fallback_;
  ReachListener on_reach_;
  guint activated_ = 0;
  guint closed_ = 0;        // the session's Closed subscription
  guint portal_watch_ = 0;  // the portal's presence on the bus
  // The Response subscriptions still waiting, removed with the service.
  std::set<guint> waiting_;
  unsigned serial_ = 0;                         // makes each request's and session's token unique
  std::map<std::string, std::string> spec_of_;  // display text -> spec, from to_value
  std::optional<Registration> registration_;
  std::string session_;  // the session's object path, once the portal has made it
  // Bumped by every (un)registration, so that a late answer to an older one is dropped.
  std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
};

}  // namespace larkspan::linux_backend
