#include "running_elsewhere.h"

#include <gio/gio.h>

#include "larkspan/build_config.h"
#include "larkspan/diagnostics.h"

namespace larkspan::linux_backend {
namespace {

constexpr const char* sentence = "Larkspan is already running in another session for this user";

// One Notify call on the session bus, answered or given up within two seconds. Only a
// notification service already running is asked: none is started for one message.
void notify(const char* body) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify",
      g_variant_new("(susssasa{sv}i)", "Larkspan", 0U, build::app_id, "Larkspan", body, nullptr, nullptr, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
}

}  // namespace

void tell_running_elsewhere() {
  log_line(sentence);
  notify(sentence);
}

}  // namespace larkspan::linux_backend
