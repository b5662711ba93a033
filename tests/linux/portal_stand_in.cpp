// A stand-in for the desktop's GlobalShortcuts portal, on the session bus it is started
// with: it owns org.freedesktop.portal.Desktop, answers CreateSession, BindShortcuts and
// ListShortcuts as the portal does (a Response signal on the request object whose path
// the caller chose with its handle_token), emits Activated for the bound shortcut each
// time a line "activate" arrives on its standard input, and closes the session (its
// Closed signal) on a line "close". It reports on its standard output, one line each:
// "ready", "CreateSession <session> [<id> <preferred trigger>]" (the shortcuts given with
// the session), "BindShortcuts <session> <id> <preferred trigger>", "ListShortcuts
// <session> <ids listed>", "OpenSettings" (where a desktop would open its shortcut
// settings), "Close <session>", "Closed <session>".
//
// Its one argument says how the desktop behaves:
//   binds            binds what BindShortcuts asks for (the portal's documented road)
//   binds-at-create  binds only the shortcuts given to CreateSession; BindShortcuts
//                    answers success, binds nothing and opens the settings (Plasma 5.27)
//   binds-nothing    answers every request with success and binds nothing, and its
//                    BindShortcuts opens the settings
//   refuses-session  advertises the interface but cannot make a session (the call fails)
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

constexpr const char* portal_path = "/org/freedesktop/portal/desktop";

constexpr const char* interface_xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

constexpr const char* session_xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

enum class Mode { Binds, BindsAtCreate, BindsNothing, RefusesSession };

struct State {
  Mode mode = Mode::Binds;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* portal = nullptr;
  GDBusNodeInfo* session_node = nullptr;
  std::string session;
  std::string shortcut;  // the bound shortcut's id ("" while none is)
  std::string trigger;   // its keys
  guint session_object = 0;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The first shortcut of an a(sa{sv}): its id and preferred trigger.
std::pair<std::string, std::string> first_shortcut(GVariant* shortcuts) {
  if (shortcuts == nullptr || g_variant_n_children(shortcuts) == 0) return {};
  const gchar* id = nullptr;
  GVariant* info = nullptr;
  g_variant_get_child(shortcuts, 0, "(&s@a{sv})", &id, &info);
  const gchar* trigger = "";
  g_variant_lookup(info, "preferred_trigger", "&s", &trigger);
  std::pair<std::string, std::string> found{id, trigger};
  g_variant_unref(info);
  return found;
}

// The session's shortcuts as the portal lists them: the bound one with its keys.
GVariant* listed_shortcuts(const State* s) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  if (!s->shortcut.empty()) {
    GVariantBuilder info;
    g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&info, "{sv}", "description", g_variant_new_string("bound"));
    g_variant_builder_add(&info, "{sv}", "trigger_description", g_variant_new_string(s->trigger.c_str()));
    g_variant_builder_add(&list, "(sa{sv})", s->shortcut.c_str(), &info);
  }
  return g_variant_builder_end(&list);
}

// The object path the portal's documentation gives a request: the caller's unique name
// without ':' and with '.' as '_', then its token.
std::string request_path(const gchar* sender, GVariant* options) {
  const gchar* token = "t";
  g_variant_lookup(options, "handle_token", "&s", &token);
  std::string name = sender + 1;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return std::string(portal_path) + "/request/" + name + "/" + token;
}

void respond(State* s, const gchar* sender, const std::string& request, GVariant* results) {
  g_dbus_connection_emit_signal(s->bus, sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(u@a{sv})", 0u, results), nullptr);
}

void on_session_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<State*>(data);
  if (std::string(method) == "Close") {
    say(std::string("Close ") + path);
    if (s->session == path) s->shortcut.clear();
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<State*>(data);
  if (std::string(method) == "CreateSession") {
    if (s->mode == Mode::RefusesSession) {
      say("CreateSession refused");
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "Could not create the session");
      return;
    }
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string request = request_path(sender, options);
    const gchar* token = "s";
    g_variant_lookup(options, "session_handle_token", "&s", &token);
    std::string name = sender + 1;
    for (char& c : name) {
      if (c == '.') c = '_';
    }
    if (s->session_object != 0) g_dbus_connection_unregister_object(bus, s->session_object);
    s->session = std::string(portal_path) + "/session/" + name + "/" + token;
    s->shortcut.clear();
    static const GDBusInterfaceVTable session_table = {on_session_call, nullptr, nullptr, {}};
    s->session_object = g_dbus_connection_register_object(
        bus, s->session.c_str(), s->session_node->interfaces[0], &session_table, s, nullptr, nullptr);
    GVariant* given = g_variant_lookup_value(options, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    const auto [id, trigger] = first_shortcut(given);
    if (given != nullptr) g_variant_unref(given);
    if (s->mode == Mode::BindsAtCreate && !id.empty()) {
      s->shortcut = id;
      s->trigger = trigger;
    }
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(s->session.c_str()));
    respond(s, sender, request, g_variant_builder_end(&results));
    say("CreateSession " + s->session + (id.empty() ? "" : " " + id + " " + trigger));
    return;
  }
  if (std::string(method) == "ListShortcuts") {
    const gchar* session = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o@a{sv})", &session, &options);
    const std::string request = request_path(sender, options);
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", listed_shortcuts(s));
    respond(s, sender, request, g_variant_builder_end(&results));
    say(std::string("ListShortcuts ") + session + (s->shortcut.empty() ? "" : " " + s->shortcut));
    return;
  }
  // BindShortcuts
  const gchar* session = nullptr;
  GVariant* shortcuts = nullptr;
  const gchar* parent = nullptr;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
  const std::string request = request_path(sender, options);
  const auto [id, trigger] = first_shortcut(shortcuts);
  if (s->mode == Mode::Binds && !id.empty()) {
    s->shortcut = id;
    s->trigger = trigger;
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&results, "{sv}", "shortcuts", listed_shortcuts(s));
  respond(s, sender, request, g_variant_builder_end(&results));
  g_variant_unref(shortcuts);
  g_variant_unref(options);
  say(std::string("BindShortcuts ") + session + (id.empty() ? "" : " " + id + " " + trigger));
  if (s->mode != Mode::Binds) say("OpenSettings");
}

GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                      gpointer) {
  return g_variant_new_uint32(1);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* s = static_cast<State*>(data);
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    std::exit(0);  // the test has ended
  }
  if (std::string(line) == "activate\n" && !s->shortcut.empty()) {
    g_dbus_connection_emit_signal(s->bus, nullptr, portal_path, "org.freedesktop.portal.GlobalShortcuts",
                                  "Activated",
                                  g_variant_new("(ost@a{sv})", s->session.c_str(), s->shortcut.c_str(),
                                                static_cast<guint64>(g_get_monotonic_time()),
                                                g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                  nullptr);
    g_dbus_connection_flush_sync(s->bus, nullptr, nullptr);
    say("Activated");
  } else if (std::string(line) == "close\n" && !s->session.empty()) {
    g_dbus_connection_emit_signal(
        s->bus, nullptr, s->session.c_str(), "org.freedesktop.portal.Session", "Closed",
        g_variant_new("(@a{sv})", g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)), nullptr);
    g_dbus_connection_flush_sync(s->bus, nullptr, nullptr);
    s->shortcut.clear();
    say("Closed " + s->session);
  } else if (std::string(line) == "activate\n") {
    say("NotBound");
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  State s;
  const std::string mode = argc > 1 ? argv[1] : "binds";
  if (mode == "binds-at-create") s.mode = Mode::BindsAtCreate;
  if (mode == "binds-nothing") s.mode = Mode::BindsNothing;
  if (mode == "refuses-session") s.mode = Mode::RefusesSession;
  s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (s.bus == nullptr) return 1;
  s.portal = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
  s.session_node = g_dbus_node_info_new_for_xml(session_xml, nullptr);
  static const GDBusInterfaceVTable table = {on_call, on_property, nullptr, {}};
  g_dbus_connection_register_object(s.bus, portal_path, s.portal->interfaces[0], &table, &s, nullptr,
                                    nullptr);
  g_bus_own_name_on_connection(
      s.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) { say("ready"); },
      [](GDBusConnection*, const gchar*, gpointer) { std::exit(1); }, nullptr, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &s);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
