#pragma once
// The single-instance guard: a lock file in the data folder, held for the process's life
// so that two copies never save the same history, and a lock file and a Unix socket in
// the user's session folder ($XDG_RUNTIME_DIR, or a private folder inside the data
// folder). The copy that holds the locks listens on the socket; a later copy finds a
// lock taken, connects, asks the running copy to show its main window, and ends.
#include <glib.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/instance.h"

namespace larkspan::linux_backend {

class SocketInstanceGuard : public platform::InstanceGuard {
 public:
  // `folder`: where the session lock and the socket live; `data_folder`: where the data
  // lock lives (`folder` when only that is given); nothing: the defaults described above.
  explicit SocketInstanceGuard(std::optional<std::filesystem::path> folder = std::nullopt,
                               std::optional<std::filesystem::path> data_folder = std::nullopt);
  ~SocketInstanceGuard() override;

  Result<bool> acquire(std::function<void()> on_second_launch) override;

 private:
  static gboolean on_connection(gint fd, GIOCondition condition, gpointer self);
  Result<std::filesystem::path> folder();
  Result<std::filesystem::path> data_lock_folder();
  static Result<bool> lock(const std::filesystem::path& path, int& fd);
  bool tell_running_copy(const std::filesystem::path& socket_path);

  std::optional<std::filesystem::path> folder_;
  std::optional<std::filesystem::path> data_folder_;
  std::function<void()> on_second_launch_;
  int lock_fd_ = -1;
  int data_lock_fd_ = -1;
  int listen_fd_ = -1;
  guint watch_ = 0;
};

}  // namespace larkspan::linux_backend
