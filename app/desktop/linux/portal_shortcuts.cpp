#include "portal_shortcuts.h"

#include "x11.h"

#include <string>
#include <utility>

#include "key_symbols.h"
#include "larkspan/diagnostics.h"
#include "larkspan/shortcut.h"

namespace larkspan::linux_backend {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* shortcut_id = "window";
// The portal is activated on the bus the first time; it starts within moments.
constexpr int ask_limit_ms = 3000;

// The value's own modifier bits (the portal takes names, not bits).
constexpr std::uint32_t ctrl_bit = 1;
constexpr std::uint32_t alt_bit = 2;
constexpr std::uint32_t shift_bit = 4;
constexpr std::uint32_t super_bit = 8;

struct Waiting {
  PortalShortcutService* self;
  std::function<void(guint32, GVariant*)> on_response;
  guint id = 0;
  std::set<guint>* waiting;
};

}  // namespace

Result<PortalShortcutService*> PortalShortcutService::start() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string why = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return Error{why};
  }
  GVariant* version = g_dbus_connection_call_sync(
      bus, portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      ask_limit_ms, nullptr, &error);
  if (version == nullptr) {
    std::string why = error != nullptr ? error->message : "no answer";
    g_clear_error(&error);
    g_object_unref(bus);
    return Error{"the desktop offers no GlobalShortcuts portal (" + why + ")"};
  }
  g_variant_unref(version);
  return new PortalShortcutService(bus);
}

PortalShortcutService::PortalShortcutService(GDBusConnection* bus) : bus_(bus) {
  activated_ = g_dbus_connection_signal_subscribe(bus_, portal_name, shortcuts_interface, "Activated",
                                                  portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  &PortalShortcutService::on_activated, this, nullptr);
}

PortalShortcutService::~PortalShortcutService() {
  ++*generation_;
  for (guint id : std::set<guint>(waiting_)) g_dbus_connection_signal_unsubscribe(bus_, id);
  g_dbus_connection_signal_unsubscribe(bus_, activated_);
  close_session();
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
}

Result<ShortcutValue> PortalShortcutService::to_value(std::string_view spec) {
  std::optional<Shortcut> shortcut = decode_shortcut(spec);
  if (!shortcut) return Error{"The shortcut " + std::string(spec) + " cannot be read."};
  const unsigned long sym = keysym_of(shortcut->key);
  if (sym == 0) return Error{"The shortcut " + std::string(spec) + " cannot be read."};
  ShortcutValue value;
  value.key = static_cast<std::uint32_t>(sym);
  if (shortcut->ctrl_down()) value.modifiers |= ctrl_bit;
  if (shortcut->has(kSuper)) value.modifiers |= super_bit;
  if (shortcut->has(kAlt)) value.modifiers |= alt_bit;
  if (shortcut->has(kShift)) value.modifiers |= shift_bit;
  value.text = display_shortcut(spec);
  return value;
}

std::string PortalShortcutService::trigger_of(const ShortcutValue& value) {
  std::string trigger;
  if ((value.modifiers & ctrl_bit) != 0) trigger += "CTRL+";
  if ((value.modifiers & alt_bit) != 0) trigger += "ALT+";
  if ((value.modifiers & shift_bit) != 0) trigger += "SHIFT+";
  if ((value.modifiers & super_bit) != 0) trigger += "LOGO+";
  const char* name = XKeysymToString(static_cast<KeySym>(value.key));
  return trigger + (name != nullptr ? name : "");
}

Status PortalShortcutService::register_shortcut(const ShortcutValue& value, std::function<void()> on_press) {
  close_session();
  registration_ = Registration{value, std::move(on_press)};
  create_session();
  return {};
}

Status PortalShortcutService::unregister_shortcut(const ShortcutValue& value) {
  if (!registration_ || !(registration_->value == value)) return Error{"That shortcut is not registered."};
  registration_.reset();
  close_session();
  return {};
}

void PortalShortcutService::call_with_response(const char* method, GVariant* parameters,
                                               const std::string& token,
                                               std::function<void(guint32, GVariant*)> on_response) {
  // The request's object path is known before the call (the sender's unique name and
  // the token), so the answer cannot arrive before anyone listens for it.
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  const std::string request = std::string(portal_path) + "/request/" + sender + "/" + token;
  auto* waiting = new Waiting{this, std::move(on_response), 0, &waiting_};
  waiting->id = g_dbus_connection_signal_subscribe(
      bus_, portal_name, "org.freedesktop.portal.Request", "Response", request.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        auto* w = static_cast<Waiting*>(data);
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        auto on_response = std::move(w->on_response);
        w->waiting->erase(w->id);
        g_dbus_connection_signal_unsubscribe(bus, w->id);  // frees w
        on_response(response, results);
        g_variant_unref(results);
      },
      waiting, [](gpointer data) { delete static_cast<Waiting*>(data); });
  waiting_.insert(waiting->id);

  std::weak_ptr<unsigned> alive = generation_;
  const unsigned generation = *generation_;
  struct Call {
    std::weak_ptr<unsigned> alive;
    unsigned generation;
    std::string method;
  };
  g_dbus_connection_call(
      bus_, portal_name, portal_path, shortcuts_interface, method, parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (answer != nullptr) {
          g_variant_unref(answer);
          return;
        }
        auto alive = call->alive.lock();
        if (alive && *alive == call->generation) {
          log_line("the desktop's GlobalShortcuts portal refused " + call->method + " (" + error->message +
                   ")");
        }
        g_clear_error(&error);
      },
      new Call{alive, generation, method});
}

void PortalShortcutService::create_session() {
  const unsigned n = ++serial_;
  const std::string token = "larkspan_" + std::to_string(n);
  const std::string session_token = "larkspan_session_" + std::to_string(n);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(session_token.c_str()));
  const unsigned generation = ++*generation_;
  call_with_response("CreateSession", g_variant_new("(a{sv})", &options), token,
                     [this, generation](guint32 response, GVariant* results) {
                       if (generation != *generation_) return;
                       const gchar* session = nullptr;
                       if (response != 0 || !g_variant_lookup(results, "session_handle", "&s", &session)) {
                         log_line("the desktop's GlobalShortcuts portal made no session (answer " +
                                  std::to_string(response) +
                                  "); the window shortcut works in X11 windows only");
                         return;
                       }
                       session_ = session;
                       bind(session_);
                     });
}

void PortalShortcutService::bind(const std::string& session) {
  if (!registration_) return;
  const std::string token = "larkspan_" + std::to_string(++serial_);
  const std::string trigger = trigger_of(registration_->value);
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantBuilder info;
  g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&info, "{sv}", "description",
                        g_variant_new_string("Open or close the Larkspan window"));
  g_variant_builder_add(&info, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
  g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_id, &info);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  const unsigned generation = *generation_;
  const std::string text = registration_->value.text;
  call_with_response(
      "BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options), token,
      [this, generation, text](guint32 response, GVariant*) {
        if (generation != *generation_) return;
        if (response != 0) {
          log_line("the desktop did not bind " + text + " (answer " + std::to_string(response) +
                   "); it works in X11 windows only, or bind it again in the settings");
        }
      });
}

void PortalShortcutService::close_session() {
  ++*generation_;
  if (session_.empty()) return;
  g_dbus_connection_call(bus_, portal_name, session_.c_str(), "org.freedesktop.portal.Session", "Close",
                         nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  session_.clear();
}

void PortalShortcutService::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar*, GVariant* parameters, gpointer data) {
  auto* self = static_cast<PortalShortcutService*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
  if (!self->registration_ || self->session_ != session || std::string_view(id) != shortcut_id) return;
  // The handler may register again (and so replace registration_): call a copy.
  std::function<void()> on_press = self->registration_->on_press;
  if (on_press) on_press();
}

}  // namespace larkspan::linux_backend
