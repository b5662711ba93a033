#pragma once
// The single-instance guard: a lock file in the data folder, held for the process's life
// so that two copies never save the same history, and a lock file and a Unix socket in
// the user's session folder ($XDG_RUNTIME_DIR, or a private folder inside the data
// folder). The copy that holds the locks listens on the socket; a later copy finds a
// lock taken, connects, asks the running copy to show its main window, and ends.
//
// A request is one line: "show", or "quit" (larkspan --quit). The running copy keeps a
// quitting peer's connection open until the process ends, so that the asking copy can
// wait for the end of the orderly exit by reading until the connection closes.
#include <glib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>
#include <chrono>

#include "platform/instance.h"

namespace larkspan::linux_backend {

class SocketInstanceGuard : public platform::InstanceGuard {
 public:
  // `folder`: where the session lock and the socket live; `data_folder`: where the data
  // lock lives (`folder` when only that is given); nothing: the defaults described above.
  explicit SocketInstanceGuard(std::optional<std::filesystem::path> folder = std::nullopt,
                               std::optional<std::filesystem::path> data_folder = std::nullopt);
  ~SocketInstanceGuard() override;

  // Takes the locks and listens, or tells the running copy to show its window, once:
  // the program does this before it starts the toolkit, so that a second start ends
  // quickly. `acquire` then hands the answer over (claiming first if needed).
  Result<bool> claim();
  Result<bool> acquire(std::function<void()> on_second_launch) override;
  void on_quit_request(const std::function<void()>& quit) override { on_quit_ = quit; }

  // After a claim that answered false: the data folder is held by a copy that this
  // session cannot reach (another login of the same user), so no window was shown.
  bool running_elsewhere() const { return running_elsewhere_; }

  // larkspan --quit: asks the running copy to quit and waits until it has ended. True:
  // it ended; false: no copy runs; an error: it was asked but did not end within
  // `patience`.
  Result<bool> quit_running_copy(std::chrono::milliseconds patience = std::chrono::seconds(15));

 private:
  static gboolean on_connection(gint fd, GIOCondition condition, gpointer self);
  Result<std::filesystem::path> folder();
  Result<std::filesystem::path> data_lock_folder();
  static Result<bool> lock(const std::filesystem::path& path, int& fd);
  bool tell_running_copy(const std::filesystem::path& socket_path);
  // True when no copy takes the session lock at `path` within a moment.
  static bool session_lock_stays_free(const std::filesystem::path& path);
  Result<bool> take_locks();

  std::optional<std::filesystem::path> folder_;
  std::optional<std::filesystem::path> data_folder_;
  std::function<void()> on_second_launch_;
  std::function<void()> on_quit_;
  std::optional<Result<bool>> claimed_;
  // Connections of copies waiting for this one to end; the process's end closes them.
  std::vector<int> quitting_peers_;
  bool running_elsewhere_ = false;
  int lock_fd_ = -1;
  int data_lock_fd_ = -1;
  int listen_fd_ = -1;
  guint watch_ = 0;
};

}  // namespace larkspan::linux_backend
