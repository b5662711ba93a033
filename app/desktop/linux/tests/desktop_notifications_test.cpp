// Desktop notifications against a stand-in notification server on the test's private
// session bus: the call carries the program's name, icon and desktop entry, the summary
// and the body; without a server nothing happens and nothing is said.
#include <gtest/gtest.h>
#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>

#include "desktop_notifications.h"

namespace lb = larkspan::linux_backend;

namespace {

constexpr const char* server_xml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

struct Shown {
  std::string app_name, icon, summary, body, desktop_entry;
};

// The server on a connection of its own, dispatched by the test's own main context.
class NotificationServer {
 public:
  NotificationServer() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    node_ = g_dbus_node_info_new_for_xml(server_xml, nullptr);
    static const GDBusInterfaceVTable table = {&NotificationServer::on_call, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                                node_->interfaces[0], &table, this, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
  }
  ~NotificationServer() {
    g_dbus_connection_unregister_object(connection_, object_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(node_);
  }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  std::optional<Shown> shown;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationServer*>(data);
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, nullptr,
                  &hints, &timeout);
    const gchar* entry = "";
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    self->shown = Shown{app, icon, summary, body, entry};
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  }

  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_ = 0;
};

// Runs the default main context until `done` or the time limit.
template <typename Done>
bool run_until(Done done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(DesktopNotifications, ReachTheServerWithTheProgramsNameAndTheText) {
  NotificationServer server;
  lb::show_desktop_notification("Couldn\u2019t paste for you",
                                "The item is on your clipboard: press Ctrl+V.");
  ASSERT_TRUE(run_until([&] { return server.shown.has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ(server.shown->app_name, "Larkspan");
  EXPECT_EQ(server.shown->icon, "com.vantorel.larkspan");
  EXPECT_EQ(server.shown->desktop_entry, "com.vantorel.larkspan");
  EXPECT_EQ(server.shown->summary, "Couldn\u2019t paste for you");
  EXPECT_EQ(server.shown->body, "The item is on your clipboard: press Ctrl+V.");
}

TEST(DesktopNotifications, WithoutAServerNothingHappens) {
  testing::internal::CaptureStderr();
  lb::show_desktop_notification("summary", "body");
  // The bus answers that no one has the name; the answer is taken quietly.
  run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
