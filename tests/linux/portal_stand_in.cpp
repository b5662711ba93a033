// A stand-in for the desktop's GlobalShortcuts portal, on the session bus it is started
// with: it owns org.freedesktop.portal.Desktop, answers CreateSession and BindShortcuts
// as the portal does (a Response signal on the request object whose path the caller
// chose with its handle_token), and emits Activated for the last bound shortcut each
// time a line "activate" arrives on its standard input. It reports on its standard
// output, one line each: "ready", "CreateSession <session>", "BindShortcuts <session>
// <id> <preferred trigger>", "Close <session>".
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* portal_path = "/org/freedesktop/portal/desktop";

constexpr const char* interface_xml = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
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

struct State {
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* portal = nullptr;
  GDBusNodeInfo* session_node = nullptr;
  std::string session;
  std::string shortcut;
  int sessions = 0;
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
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
                     GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  if (std::string(method) == "Close") say(std::string("Close ") + path);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* s = static_cast<State*>(data);
  if (std::string(method) == "CreateSession") {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string request = request_path(sender, options);
    const gchar* token = "s";
    g_variant_lookup(options, "session_handle_token", "&s", &token);
    std::string name = sender + 1;
    for (char& c : name) {
      if (c == '.') c = '_';
    }
    s->session = std::string(portal_path) + "/session/" + name + "/" + token;
    static const GDBusInterfaceVTable session_table = {on_session_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, s->session.c_str(), s->session_node->interfaces[0], &session_table,
                                      nullptr, nullptr, nullptr);
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(s->session.c_str()));
    respond(s, sender, request, g_variant_builder_end(&results));
    say("CreateSession " + s->session);
    return;
  }
  // BindShortcuts
  const gchar* session = nullptr;
  GVariant* shortcuts = nullptr;
  const gchar* parent = nullptr;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
  const std::string request = request_path(sender, options);
  std::string line = std::string("BindShortcuts ") + session;
  if (g_variant_n_children(shortcuts) > 0) {
    const gchar* id = nullptr;
    GVariant* info = nullptr;
    g_variant_get_child(shortcuts, 0, "(&s@a{sv})", &id, &info);
    const gchar* trigger = "";
    g_variant_lookup(info, "preferred_trigger", "&s", &trigger);
    s->shortcut = id;
    line += std::string(" ") + id + " " + trigger;
    g_variant_unref(info);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&results, "{sv}", "shortcuts", shortcuts);
  respond(s, sender, request, g_variant_builder_end(&results));
  g_variant_unref(options);
  say(line);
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
  if (std::string(line) == "activate\n" && !s->session.empty()) {
    g_dbus_connection_emit_signal(s->bus, nullptr, portal_path, "org.freedesktop.portal.GlobalShortcuts",
                                  "Activated",
                                  g_variant_new("(ost@a{sv})", s->session.c_str(), s->shortcut.c_str(),
                                                static_cast<guint64>(g_get_monotonic_time()),
                                                g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                                  nullptr);
    g_dbus_connection_flush_sync(s->bus, nullptr, nullptr);
    say("Activated");
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  State s;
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
