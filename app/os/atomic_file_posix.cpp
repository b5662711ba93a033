// POSIX form of write_atomically: write the temporary file in full, fsync it, rename it
// over the target, then fsync the folder so the rename itself survives a power cut.
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "larkspan/atomic_file.h"

namespace larkspan {
namespace {

Error errno_error(const char* what) {
  return Error{std::string(what) + ": " + std::strerror(errno)};
}

// Closes the descriptor when the scope ends, whatever path leaves it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release_and_close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

}  // namespace

Status write_atomically(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return Error{"cannot create " + folder.string() + ": " + ec.message()};
  }
  const auto temporary = part_path(path);
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return errno_error(("cannot open " + temporary.string()).c_str());

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(("cannot write " + temporary.string()).c_str());
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return errno_error(("cannot flush " + temporary.string()).c_str());
  if (fd.release_and_close() != 0) return errno_error(("cannot close " + temporary.string()).c_str());
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    return errno_error(("cannot replace " + path.string()).c_str());

  FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());  // best effort: the data itself is already durable
  return {};
}

}  // namespace larkspan
