#include "desktop_notifications.h"

#include <gio/gio.h>

#include <string>

#include "larkspan/build_config.h"

namespace larkspan::linux_backend {

namespace {

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout),
// under the program's name; the installed desktop entry and icon share its identifier.
GVariant* notify_arguments(std::string_view summary, std::string_view body) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(build::app_id));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));  // normal
  const std::string summary_text(summary);
  const std::string body_text(body);
  return g_variant_new("(susssasa{sv}i)", "Larkspan", 0u, build::app_id, summary_text.c_str(),
                       body_text.c_str(), nullptr, &hints, -1);
}

}  // namespace

void show_desktop_notification(std::string_view summary, std::string_view body) {
  // The session bus connection is GIO's shared one, made once.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  g_dbus_connection_call(
      bus, server_name, server_path, server_name, "Notify", notify_arguments(summary, body),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        // No server, or it refused: the notification is not shown, and
        // there is no one else to tell.
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (answer != nullptr) g_variant_unref(answer);
      },
      nullptr);
  g_object_unref(bus);
}

void show_desktop_notification_and_wait(std::string_view summary, std::string_view body) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  GVariant* answer = g_dbus_connection_call_sync(bus, server_name, server_path, server_name, "Notify",
                                                 notify_arguments(summary, body), G_VARIANT_TYPE("(u)"),
                                                 G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, nullptr);
  if (answer != nullptr) g_variant_unref(answer);
  g_object_unref(bus);
}

}  // namespace larkspan::linux_backend
