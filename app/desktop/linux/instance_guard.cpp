#include "instance_guard.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "data_folder.h"
#include "larkspan/build_config.h"

namespace larkspan::linux_backend {
namespace fs = std::filesystem;

namespace {

// A second copy may start while the first one is between taking the lock and
// listening; it keeps trying for this long.
constexpr auto connect_patience = std::chrono::seconds(3);

bool fill_address(sockaddr_un& address, const fs::path& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

SocketInstanceGuard::SocketInstanceGuard(std::optional<fs::path> folder, std::optional<fs::path> data_folder)
    : folder_(std::move(folder)), data_folder_(std::move(data_folder)) {}

SocketInstanceGuard::~SocketInstanceGuard() {
  if (watch_ != 0) g_source_remove(watch_);
  if (listen_fd_ >= 0) close(listen_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);
  if (data_lock_fd_ >= 0) close(data_lock_fd_);
  // The connections of copies waiting for this one to end are left to the process's
  // end: closed here, they would answer before the process is gone.
}

Result<fs::path> SocketInstanceGuard::folder() {
  if (folder_) return *folder_;
  return session_folder();
}

Result<fs::path> SocketInstanceGuard::data_lock_folder() {
  if (data_folder_) return *data_folder_;
  if (folder_) return *folder_;
  auto data = data_folder();
  if (!data) return data.error();
  // Created private when it is missing; one made by an earlier version is used as it is.
  std::error_code ec;
  if (fs::is_directory(*data, ec)) return *data;
  return private_folder(*data);
}

// Takes an exclusive lock on `path`, kept until `fd` is closed. False: another process
// holds it.
Result<bool> SocketInstanceGuard::lock(const fs::path& path, int& fd) {
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    return Error{"cannot open " + path.string() + ": " + std::strerror(error),
                 error == EACCES || error == EPERM || error == EROFS ? Fault::NotAllowed : Fault::Other};
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  const int error = errno;
  close(fd);
  fd = -1;
  if (error != EWOULDBLOCK) return Error{"cannot lock " + path.string()};
  return false;
}

bool SocketInstanceGuard::session_lock_stays_free(const fs::path& path) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (;;) {
    int probe = -1;
    Result<bool> free = lock(path, probe);
    if (probe >= 0) close(probe);
    if (!free || !*free) return false;
    if (std::chrono::steady_clock::now() > give_up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

Result<bool> SocketInstanceGuard::claim() {
  if (!claimed_) claimed_ = take_locks();
  return *claimed_;
}

Result<bool> SocketInstanceGuard::acquire(std::function<void()> on_second_launch) {
  on_second_launch_ = std::move(on_second_launch);
  return claim();
}

Result<bool> SocketInstanceGuard::take_locks() {
  Result<fs::path> dir = folder();
  if (!dir) return dir.error();
  std::string base = build::app_id;
  fs::path socket_path = *dir / (base + ".sock");

  // The history and settings files belong to one copy: whatever the session (another
  // runtime folder, none at all), a copy that finds the data folder's lock taken never
  // starts, so two copies never undo each other's saves. The lock is held for the
  // process's life.
  Result<fs::path> data = data_lock_folder();
  if (!data) return data.error();
  Result<bool> owns_data = lock(*data / "instance.lock", data_lock_fd_);
  // A data folder no one may write to (mounted read-only, its permissions taken away):
  // no copy can save over another's there, and the session's lock still keeps this
  // session to one copy, which tells the user its saves fail.
  if (!owns_data && owns_data.error().fault != Fault::NotAllowed) return owns_data.error();
  if (owns_data.ok() && !*owns_data) {
    // The copy that holds the data lock takes this session's lock right after: when
    // that lock stays free, the running copy is another session's and cannot be asked.
    running_elsewhere_ = session_lock_stays_free(*dir / (base + ".lock")) || !tell_running_copy(socket_path);
    return false;
  }

  Result<bool> owns_session = lock(*dir / (base + ".lock"), lock_fd_);
  if (!owns_session) return owns_session.error();
  if (!*owns_session) {
    tell_running_copy(socket_path);
    return false;
  }

  // The lock is ours, so any socket file left there belongs to a copy that has ended.
  sockaddr_un address;
  if (!fill_address(address, socket_path)) return Error{"the socket path is too long"};
  unlink(socket_path.c_str());
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) return Error{"cannot create a socket"};
  mode_t old_mask = umask(077);
  int bound = bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (bound != 0 || listen(listen_fd_, 4) != 0) {
    return Error{"cannot listen on " + socket_path.string() + ": " + std::strerror(errno)};
  }
  watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, &SocketInstanceGuard::on_connection, this);
  return true;
}

gboolean SocketInstanceGuard::on_connection(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<SocketInstanceGuard*>(data);
  for (;;) {
    int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) break;
    // Only another copy run by the same user may ask; anything it sends is ignored.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    bool same_user =
        getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == getuid();
    if (!same_user) {
      close(peer);
      continue;
    }
    // The asking copy writes its line at once; one that does not is taken as "show"
    // after a moment rather than holding up the main thread.
    timeval patience{0, 500000};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char line[16] = {};
    ssize_t got = read(peer, line, sizeof line - 1);
    if (got > 0 && std::string_view(line, static_cast<size_t>(got)) == "quit\n") {
      self->quitting_peers_.push_back(peer);
      if (self->on_quit_) self->on_quit_();
      continue;
    }
    close(peer);
    if (self->on_second_launch_) self->on_second_launch_();
  }
  return G_SOURCE_CONTINUE;
}

Result<bool> SocketInstanceGuard::quit_running_copy(std::chrono::milliseconds patience) {
  // Where a running copy would listen; nothing is created to find out (a session
  // without a runtime folder has its socket inside the data folder).
  std::optional<fs::path> dir = folder_ ? folder_ : runtime_dir();
  if (!dir) {
    auto data = data_folder();
    if (!data) return data.error();
    dir = *data / "run";
  }
  sockaddr_un address;
  if (!fill_address(address, *dir / (std::string(build::app_id) + ".sock"))) {
    return Error{"the socket path is too long"};
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error{"cannot create a socket"};
  // Nobody listening (no socket file, or one left by a copy that has ended): none runs.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return false;
  }
  if (write(fd, "quit\n", 5) != 5) {
    close(fd);
    return Error{"the running copy could not be asked"};
  }
  // The running copy holds the connection until its process ends.
  pollfd wait{fd, POLLIN, 0};
  const int ready = poll(&wait, 1, static_cast<int>(patience.count()));
  char rest[16];
  const bool ended = ready == 1 && read(fd, rest, sizeof rest) == 0;
  close(fd);
  if (!ended)
    return Error{"the running copy did not end within " + std::to_string(patience.count() / 1000) + " s"};
  return true;
}

bool SocketInstanceGuard::tell_running_copy(const fs::path& socket_path) {
  sockaddr_un address;
  if (!fill_address(address, socket_path)) return false;
  auto give_up = std::chrono::steady_clock::now() + connect_patience;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      (void)!write(fd, "show\n", 5);
      close(fd);
      return true;
    }
    close(fd);
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace larkspan::linux_backend
