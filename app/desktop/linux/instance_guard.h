#pragma once
// The single-instance guard: a lock file and a Unix socket in the user's runtime folder
// ($XDG_RUNTIME_DIR, or a private folder under /tmp). The copy that holds the lock
// listens on the socket; a later copy finds the lock taken, connects, asks the running
// copy to show its main window, and ends.
#include <glib.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/instance.h"

namespace larkspan::linux_backend {

class SocketInstanceGuard : public platform::InstanceGuard {
 public:
  // `folder`: where the lock and the socket live; nothing: the default described above.
  explicit SocketInstanceGuard(std::optional<std::filesystem::path> folder = std::nullopt);
  ~SocketInstanceGuard() override;

  Result<bool> acquire(std::function<void()> on_second_launch) override;

 private:
  static gboolean on_connection(gint fd, GIOCondition condition, gpointer self);
  Result<std::filesystem::path> folder();
  bool tell_running_copy(const std::filesystem::path& socket_path);

  std::optional<std::filesystem::path> folder_;
  std::function<void()> on_second_launch_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  guint watch_ = 0;
};

}  // namespace larkspan::linux_backend
