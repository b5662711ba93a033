#include "desktop_accessibility.h"

#include <gio/gio.h>

#include <string>

#include "larkspan/diagnostics.h"

namespace larkspan::linux_backend {

Status set_desktop_accessibility(bool on) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string why = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
    return Error{why};
  }
  // The launcher is started by the bus on demand; its answer is only logged, the
  // setting itself stays as the user chose it.
  g_dbus_connection_call(
      bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
      g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* failed = nullptr;
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failed)) {
          g_variant_unref(reply);
          return;
        }
        log_line(std::string("the accessibility bus did not take the change (") +
                 (failed != nullptr ? failed->message : "no answer") + ")");
        g_clear_error(&failed);
      },
      nullptr);
  g_object_unref(bus);
  return {};
}

}  // namespace larkspan::linux_backend
