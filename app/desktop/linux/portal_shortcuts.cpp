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

using Answer = std::function<void(guint32, GVariant*)>;

// One request waiting for its Response. The answer is shared with the call's own
// completion, which answers in its place when the portal refuses the call; whichever
// comes first takes it.
struct Waiting {
  std::set<guint>* waiting;
  std::shared_ptr<Answer> answer;
  guint id = 0;
};

// A shortcuts argument's entry for this id: its trigger description ("" when the portal
// gives none), or nothing when the id is not listed.
std::optional<std::string> listed(GVariant* results, const char* id) {
  if (results == nullptr) return std::nullopt;
  GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  if (shortcuts == nullptr) return std::nullopt;
  std::optional<std::string> found;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* name = nullptr;
  GVariant* info = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &name, &info)) {
    if (!found && std::string_view(name) == id) {
      const gchar* keys = "";
      g_variant_lookup(info, "trigger_description", "&s", &keys);
      found = keys;
    }
    g_variant_unref(info);
  }
  g_variant_unref(shortcuts);
  return found;
}

// The options of a portal request that takes only the token its Response comes under.
GVariant* request_options(const std::string& token) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  return g_variant_builder_end(&options);
}

}  // namespace

std::string x11_only_line(const std::string& shortcut_text) {
  return shortcut_text +
         " works only while an X11 app has the focus; to open the window from any app, bind a desktop "
         "shortcut to the command larkspan (a second start opens the window)";
}

Result<PortalShortcutService*> PortalShortcutService::start(std::unique_ptr<ShortcutService> fallback,
                                                            ReachListener on_reach) {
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
  return new PortalShortcutService(bus, std::move(fallback), std::move(on_reach));
}

PortalShortcutService::PortalShortcutService(GDBusConnection* bus, std::unique_ptr<ShortcutService> fallback,
                                             ReachListener on_reach)
    : bus_(bus), fallback_(std::move(fallback)), on_reach_(std::move(on_reach)) {
  activated_ = g_dbus_connection_signal_subscribe(bus_, portal_name, shortcuts_interface, "Activated",
                                                  portal_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  &PortalShortcutService::on_activated, this, nullptr);
  // A portal that leaves the bus takes its sessions with it.
  portal_watch_ = g_bus_watch_name_on_connection(
      bus_, portal_name, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* self = static_cast<PortalShortcutService*>(data);
        if (self->session_.empty()) return;
        self->session_.clear();
        self->unbound("the desktop's portal left the session bus");
      },
      this, nullptr);
}

PortalShortcutService::~PortalShortcutService() {
  ++*generation_;
  for (guint id : std::set<guint>(waiting_)) g_dbus_connection_signal_unsubscribe(bus_, id);
  g_dbus_connection_signal_unsubscribe(bus_, activated_);
  g_bus_unwatch_name(portal_watch_);
  close_session();
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  // The fallback's grab goes with the fallback.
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
  spec_of_[value.text] = std::string(spec);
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
  let_go();
  registration_ = Registration{value, std::move(on_press), std::nullopt, false, std::nullopt};
  if (fallback_) {
    auto spec = spec_of_.find(value.text);
    if (spec != spec_of_.end()) {
      if (auto x11 = fallback_->to_value(spec->second)) {
        registration_->x11 = *x11;
      } else {
        log_line("the X11 grab of " + value.text + " cannot be made (" + x11.error().message + ")");
      }
    }
  }
  // Held through X11 from the start: the portal's answers may take long, or never mean it.
  grab();
  create_session();
  return {};
}

Status PortalShortcutService::unregister_shortcut(const ShortcutValue& value) {
  if (!registration_ || !(registration_->value == value)) return Error{"That shortcut is not registered."};
  let_go();
  registration_.reset();
  close_session();
  return {};
}

void PortalShortcutService::grab() {
  if (!registration_ || registration_->grabbed || !registration_->x11 || !fallback_) return;
  if (Status held = fallback_->register_shortcut(*registration_->x11, registration_->on_press); !held) {
    log_line("the X11 grab of " + registration_->value.text + " failed (" + held.error().message + ")");
    return;
  }
  registration_->grabbed = true;
}

void PortalShortcutService::let_go() {
  if (!registration_ || !registration_->grabbed || !fallback_) return;
  (void)fallback_->unregister_shortcut(*registration_->x11);
  registration_->grabbed = false;
}

void PortalShortcutService::bound(const std::string& keys) {
  if (!registration_) return;
  let_go();
  if (registration_->everywhere == true) return;
  registration_->everywhere = true;
  log_line("the desktop binds the window shortcut" + (keys.empty() ? std::string() : " (" + keys + ")") +
           "; it works in every window");
  if (on_reach_) on_reach_(true);
}

void PortalShortcutService::unbound(const std::string& why) {
  if (!registration_) return;
  grab();
  if (registration_->everywhere == false) return;
  registration_->everywhere = false;
  log_line(why);
  log_line(x11_only_line(registration_->value.text));
  if (on_reach_) on_reach_(false);
}

void PortalShortcutService::call_with_response(const char* method, GVariant* parameters,
                                               const std::string& token, Answer on_response) {
  // The request's object path is known before the call (the sender's unique name and
  // the token), so the answer cannot arrive before anyone listens for it.
  std::string sender = g_dbus_connection_get_unique_name(bus_) + 1;  // without the ':'
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  const std::string request = std::string(portal_path) + "/request/" + sender + "/" + token;
  auto answer = std::make_shared<Answer>(std::move(on_response));
  auto* waiting = new Waiting{&waiting_, answer, 0};
  waiting->id = g_dbus_connection_signal_subscribe(
      bus_, portal_name, "org.freedesktop.portal.Request", "Response", request.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         gpointer data) {
        auto* w = static_cast<Waiting*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")) || !*w->answer) return;
        guint32 response = 2;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        Answer answer = std::move(*w->answer);
        *w->answer = nullptr;
        w->waiting->erase(w->id);
        g_dbus_connection_signal_unsubscribe(bus, w->id);  // frees w
        answer(response, results);
        g_variant_unref(results);
      },
      waiting, [](gpointer data) { delete static_cast<Waiting*>(data); });
  waiting_.insert(waiting->id);

  struct Call {
    PortalShortcutService* self;
    std::weak_ptr<unsigned> alive;  // expires with the service
    std::shared_ptr<Answer> answer;
    guint subscription;
    std::string method;
  };
  g_dbus_connection_call(
      bus_, portal_name, portal_path, shortcuts_interface, method, parameters, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) {
          g_variant_unref(reply);
          return;
        }
        const std::string why = error->message;
        g_clear_error(&error);
        if (call->alive.expired() || !*call->answer) return;
        // A refused call never gets its Response: the refusal answers in its place.
        Answer answer = std::move(*call->answer);
        *call->answer = nullptr;
        PortalShortcutService* self = call->self;
        if (self->waiting_.erase(call->subscription) > 0) {
          g_dbus_connection_signal_unsubscribe(self->bus_, call->subscription);
        }
        log_line("the desktop's GlobalShortcuts portal refused " + call->method + " (" + why + ")");
        GVariant* none = g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
        answer(3, none);
        g_variant_unref(none);
      },
      new Call{this, generation_, answer, waiting->id, method});
}

GVariant* PortalShortcutService::shortcuts_argument() const {
  const std::string trigger = trigger_of(registration_->value);
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  GVariantBuilder info;
  g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&info, "{sv}", "description",
                        g_variant_new_string("Open or close the Larkspan window"));
  g_variant_builder_add(&info, "{sv}", "preferred_trigger", g_variant_new_string(trigger.c_str()));
  g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_id, &info);
  return g_variant_builder_end(&shortcuts);
}

void PortalShortcutService::create_session() {
  if (!registration_) return;
  const unsigned n = ++serial_;
  const std::string token = "larkspan_" + std::to_string(n);
  const std::string session_token = "larkspan_session_" + std::to_string(n);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(session_token.c_str()));
  // The shortcut goes with the session as well: Plasma 5.27 binds only what it is given
  // here (its BindShortcuts opens System Settings and binds nothing); other desktops
  // ignore the option and bind through BindShortcuts.
  g_variant_builder_add(&options, "{sv}", "shortcuts", shortcuts_argument());
  const unsigned generation = ++*generation_;
  call_with_response("CreateSession", g_variant_new("(a{sv})", &options), token,
                     [this, generation](guint32 response, GVariant* results) {
                       if (generation != *generation_) return;
                       const gchar* session = nullptr;
                       if (response != 0 || !g_variant_lookup(results, "session_handle", "&s", &session)) {
                         unbound("the desktop's GlobalShortcuts portal made no session (answer " +
                                 std::to_string(response) + ")");
                         return;
                       }
                       session_ = session;
                       closed_ = g_dbus_connection_signal_subscribe(
                           bus_, portal_name, "org.freedesktop.portal.Session", "Closed", session_.c_str(),
                           nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                           [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                              GVariant*, gpointer data) {
                             auto* self = static_cast<PortalShortcutService*>(data);
                             g_dbus_connection_signal_unsubscribe(self->bus_, self->closed_);
                             self->closed_ = 0;
                             self->session_.clear();
                             ++*self->generation_;
                             self->unbound("the desktop closed the GlobalShortcuts portal's session");
                           },
                           this, nullptr);
                       list(false);
                     });
}

void PortalShortcutService::list(bool after_bind) {
  if (!registration_ || session_.empty()) return;
  const std::string token = "larkspan_" + std::to_string(++serial_);
  const unsigned generation = *generation_;
  call_with_response(
      "ListShortcuts", g_variant_new("(o@a{sv})", session_.c_str(), request_options(token)), token,
      [this, generation, after_bind](guint32 response, GVariant* results) {
        if (generation != *generation_ || !registration_) return;
        const std::optional<std::string> keys = response == 0 ? listed(results, shortcut_id) : std::nullopt;
        if (keys && !keys->empty()) {
          bound(*keys);
        } else if (keys) {
          // Taken from the session but with no keys (the user cleared
          // them, or the desktop could not read the trigger): binding
          // again would only open the desktop's settings.
          unbound(
              "the desktop keeps the window shortcut with no keys; give it keys in the "
              "desktop's shortcut settings");
        } else if (!after_bind) {
          bind();
        } else {
          unbound("the desktop's GlobalShortcuts portal did not bind " + registration_->value.text);
        }
      });
}

void PortalShortcutService::bind() {
  if (!registration_ || session_.empty()) return;
  const std::string token = "larkspan_" + std::to_string(++serial_);
  const unsigned generation = *generation_;
  call_with_response("BindShortcuts",
                     g_variant_new("(o@a(sa{sv})s@a{sv})", session_.c_str(), shortcuts_argument(), "",
                                   request_options(token)),
                     token, [this, generation](guint32 response, GVariant*) {
                       if (generation != *generation_ || !registration_) return;
                       if (response != 0) {
                         unbound("the desktop did not bind " + registration_->value.text + " (answer " +
                                 std::to_string(response) + ")");
                         return;
                       }
                       // A "yes" is not yet a binding: the list tells.
                       list(true);
                     });
}

void PortalShortcutService::close_session() {
  ++*generation_;
  if (closed_ != 0) g_dbus_connection_signal_unsubscribe(bus_, closed_);
  closed_ = 0;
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
  // A press through the portal shows that it binds the shortcut, whatever it listed.
  self->bound("");
  // The handler may register again (and so replace registration_): call a copy.
  std::function<void()> on_press = self->registration_->on_press;
  if (on_press) on_press();
}

}  // namespace larkspan::linux_backend
