#include "running_elsewhere.h"

#include "desktop_notifications.h"
#include "larkspan/diagnostics.h"

namespace larkspan::linux_backend {
namespace {

constexpr const char* sentence = "Larkspan is already running in another session for this user";

}  // namespace

void tell_running_elsewhere() {
  log_line(sentence);
  // The process exits next: the notification is waited for, or it would be lost.
  show_desktop_notification_and_wait("Larkspan", sentence);
}

}  // namespace larkspan::linux_backend
