#pragma once
// The global-shortcut service of a Wayland session whose desktop offers the
// GlobalShortcuts portal (org.freedesktop.portal.GlobalShortcuts on the session bus):
// the program runs through XWayland, where a key grab only sees keys typed into X11
// windows; the portal's shortcut works whatever window has the focus.
//
// Registering creates a portal session and binds one shortcut, "window", with the
// spec as its preferred trigger; the desktop may ask the user to confirm or change it.
// Both steps answer later (the portal's Request/Response), so registering succeeds at
// once and a refusal is one "clip: " line. The session's Activated signal for "window"
// calls the handler, on the main thread. A new registration closes the old session
// and opens another (a session binds its shortcuts once).
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "larkspan/services.h"

namespace larkspan::linux_backend {

// What the settings panel says where there is no such portal: the shortcut grabbed
// through XWayland works only in X11 windows, and the desktop's own keyboard settings
// can start the program, whose second start opens the window.
inline constexpr const char* wayland_shortcut_hint =
    "In this Wayland session the shortcut works only while an X11 app has the focus. To open the window "
    "from any app, add a shortcut in your desktop’s keyboard settings that runs the command larkspan.";

class PortalShortcutService : public ShortcutService {
 public:
  // Fails when the session bus has no GlobalShortcuts portal (asked synchronously,
  // with a short time limit, at start).
  static Result<PortalShortcutService*> start();
  ~PortalShortcutService() override;
  PortalShortcutService(const PortalShortcutService&) = delete;
  PortalShortcutService& operator=(const PortalShortcutService&) = delete;

  // The value's `key` is the key symbol; `text` the display form ("Ctrl+Shift+V").
  Result<ShortcutValue> to_value(std::string_view spec) override;
  Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) override;
  Status unregister_shortcut(const ShortcutValue& value) override;

  // The portal's form of a shortcut: "CTRL+SHIFT+v" (modifiers, then the key's XKB
  // symbol name).
  static std::string trigger_of(const ShortcutValue& value);

 private:
  explicit PortalShortcutService(GDBusConnection* bus);
  // A portal call answered by a Response signal on its request object.
  void call_with_response(const char* method, GVariant* parameters, const std::string& token,
                          std::function<void(guint32 response, GVariant* results)> on_response);
  void create_session();
  void bind(const std::string& session);
  void close_session();
  static void on_activated(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                           const gchar* signal, GVariant* parameters, gpointer self);

  struct Registration {
    ShortcutValue value;
    std::function<void()> on_press;
  };

  GDBusConnection* bus_;
  guint activated_ = 0;
  // The Response subscriptions still waiting, removed with the service.
  std::set<guint> waiting_;
  unsigned serial_ = 0;  // makes each request's and session's token unique
  std::optional<Registration> registration_;
  std::string session_;  // the session's object path, once the portal has made it
  // Bumped by every (un)registration, so that a late answer to an older one is dropped.
  std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
};

}  // namespace larkspan::linux_backend
