#pragma once
// Desktop notifications: a short message in the desktop's own place for them, through
// the notification server on the session bus (org.freedesktop.Notifications, which every
// common desktop runs: GNOME Shell, Plasma, xfce4-notifyd, mako, dunst). For what the user
// must learn while none of the program's windows is shown, such as a paste that could
// not be pressed after the window closed.
#include <string_view>

namespace larkspan::linux_backend {

// Shows `summary` with `body` under the program's name and icon. Returns at once: the
// server answers later, on the main loop. Without a session bus or a notification
// server nothing is shown and nothing is said. Main thread.
void show_desktop_notification(std::string_view summary, std::string_view body);
// The same, for a process about to exit: waits for the server's answer, at most two
// seconds, and starts no server that is not running already. Any thread.
void show_desktop_notification_and_wait(std::string_view summary, std::string_view body);

}  // namespace larkspan::linux_backend
