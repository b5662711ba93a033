// The tray icon against a stand-in panel: a StatusNotifierWatcher on a private session
// bus (CTest runs this case under dbus-run-session; without a bus it is skipped). The
// icon must register, export its menu, and report a click on an entry with its id.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tray_icon.h"

namespace lb = larkspan::linux_backend;
using namespace std::chrono_literals;

namespace {

const char* watcher_xml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

struct Watcher {
  std::string item_sender;
  std::string item_path;
};

void on_watcher_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* w = static_cast<Watcher*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    w->item_sender = sender;
    w->item_path = service[0] == '/' ? service : "/StatusNotifierItem";
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                              GError**, gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

// How long a step may take on a loaded machine before the test gives up on it.
constexpr auto step_deadline = 30s;

// Runs the main loop until `until` holds or the deadline passes. Each turn sleeps in the
// loop until it has work (a bus message); a short tick wakes it to look at the clock.
void pump(const std::function<bool()>& until) {
  const auto deadline = std::chrono::steady_clock::now() + step_deadline;
  guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!until() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
}

// A call from a second connection, answered while this thread keeps the main loop going
// (the icon's side of the bus is served by that same loop).
GVariant* call(GDBusConnection* bus, const std::string& to, const std::string& path, const char* interface,
               const char* method, GVariant* args) {
  struct Pending {
    GVariant* reply = nullptr;
    bool done = false;
  } pending;
  g_dbus_connection_call(
      bus, to.c_str(), path.c_str(), interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
      std::chrono::duration_cast<std::chrono::milliseconds>(step_deadline).count(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        p->done = true;
      },
      &pending);
  pump([&] { return pending.done; });
  return pending.reply;
}

}  // namespace

TEST(TrayIcon, RegistersWithThePanelAndReportsMenuClicks) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "needs a private session bus";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  char pattern[] = "/tmp/larkspan-tray-XXXXXX";
  std::filesystem::path runtime = mkdtemp(pattern);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  GDBusConnection* panel = g_dbus_connection_new_for_address_sync(
      std::getenv("DBUS_SESSION_BUS_ADDRESS"),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(panel, nullptr);
  Watcher watcher;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
  GDBusInterfaceVTable vtable{on_watcher_call, on_watcher_property, nullptr, {}};
  ASSERT_GT(g_dbus_connection_register_object(panel, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                              &watcher, nullptr, nullptr),
            0u);
  bool owned = false;
  g_bus_own_name_on_connection(
      panel, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer d) { *static_cast<bool*>(d) = true; }, nullptr, &owned,
      nullptr);
  pump([&] { return owned; });
  ASSERT_TRUE(owned);

  std::vector<std::string> chosen;
  lb::TrayIcon tray([&](std::string_view id) { chosen.emplace_back(id); });
  using larkspan::platform::MenuEntryKind;
  auto entry = [](std::string id, MenuEntryKind kind, std::string text) {
    larkspan::platform::MenuEntry e;
    e.id = std::move(id);
    e.kind = kind;
    e.text = std::move(text);
    return e;
  };
  larkspan::platform::TrayConfig config;
  config.id = "tray";
  config.tooltip = "Larkspan";
  config.menu = {entry("open", MenuEntryKind::Item, "Open clipboard"),
                 entry("pause", MenuEntryKind::Check, "Pause capture"),
                 entry("", MenuEntryKind::Separator, ""), entry("quit", MenuEntryKind::Item, "Quit")};
  config.menu[0].accelerator = "CmdOrCtrl+Shift+V";
  ASSERT_TRUE(tray.create(config).ok());
  EXPECT_TRUE(tray.host_present());
  pump([&] { return !watcher.item_sender.empty(); });
  ASSERT_FALSE(watcher.item_sender.empty()) << "the icon never registered with the panel";

  GVariant* title = call(panel, watcher.item_sender, watcher.item_path, "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"));
  ASSERT_NE(title, nullptr);
  GVariant* title_value = nullptr;
  g_variant_get(title, "(v)", &title_value);
  EXPECT_STREQ(g_variant_get_string(title_value, nullptr), "Larkspan");
  g_variant_unref(title_value);
  g_variant_unref(title);

  GVariant* menu = call(panel, watcher.item_sender, watcher.item_path, "org.freedesktop.DBus.Properties",
                        "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
  ASSERT_NE(menu, nullptr);
  GVariant* menu_value = nullptr;
  g_variant_get(menu, "(v)", &menu_value);
  std::string menu_path = g_variant_get_string(menu_value, nullptr);
  g_variant_unref(menu_value);
  g_variant_unref(menu);

  // The menu as the panel sees it: labels in order, and the id of "Pause capture".
  const gchar* no_names[] = {nullptr};
  GVariant* layout = call(panel, watcher.item_sender, menu_path, "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii^as)", 0, -1, no_names));
  ASSERT_NE(layout, nullptr);
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<std::string> labels;
  gint32 pause_id = -1;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get_child(child, 0, "i", &id);
    props = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    if (g_variant_lookup(props, "type", "&s", &type) && g_strcmp0(type, "separator") == 0) {
      labels.emplace_back("-");
    } else if (g_variant_lookup(props, "label", "&s", &label)) {
      labels.emplace_back(label);
      if (labels.back() == "Pause capture") pause_id = id;
    }
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  EXPECT_EQ(labels, (std::vector<std::string>{"Open clipboard", "Pause capture", "-", "Quit"}));
  ASSERT_GE(pause_id, 0);

  GVariant* clicked = call(panel, watcher.item_sender, menu_path, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", pause_id, "clicked", g_variant_new_int32(0), 0u));
  if (clicked != nullptr) g_variant_unref(clicked);
  pump([&] { return !chosen.empty(); });
  EXPECT_EQ(chosen, std::vector<std::string>{"pause"});
  auto mark = tray.checked("pause");
  ASSERT_TRUE(mark.ok());
  EXPECT_TRUE(*mark);

  // The program sets the mark and the tooltip when capture is paused elsewhere: no
  // menu choice is reported for it, and the panel reads the new title.
  ASSERT_TRUE(tray.set_checked("pause", false).ok());
  ASSERT_TRUE(tray.checked("pause").ok());
  EXPECT_FALSE(*tray.checked("pause"));
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_FALSE(tray.set_checked("quit", true).ok());
  tray.set_tooltip("Larkspan — capture paused");
  std::string title_now;
  pump([&] {
    GVariant* got = call(panel, watcher.item_sender, watcher.item_path, "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"));
    if (got == nullptr) return false;
    GVariant* value = nullptr;
    g_variant_get(got, "(v)", &value);
    title_now = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(got);
    return title_now == "Larkspan — capture paused";
  });
  EXPECT_EQ(title_now, "Larkspan — capture paused");

  tray.remove();
  g_dbus_node_info_unref(node);
  g_object_unref(panel);
  std::filesystem::remove_all(runtime);
}
