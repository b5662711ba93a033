// POSIX form of write_atomically: create a new temporary file (exclusively, never
// through a link, readable by the user only), write it in full, fsync it, rename it over
// the target, then fsync the folder so the rename itself survives a power cut.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "larkspan/atomic_file.h"

namespace larkspan {
namespace {

// The fault says what the window can tell the user: a full disk, or a folder or file
// this user may not write.
Error errno_error(const char* what) {
  const int error = errno;
  Fault fault = Fault::Other;
  if (error == ENOSPC || error == EDQUOT) fault = Fault::DiskFull;
  if (error == EACCES || error == EPERM || error == EROFS) fault = Fault::NotAllowed;
  return Error{std::string(what) + ": " + std::strerror(error), fault};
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

// Creates the folder and any missing parents; the ones created here are private to the
// user (0700): the data folder holds the clipboard history.
Status create_private_folders(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    errno = ENOTDIR;
    return errno_error(("cannot create " + folder.string()).c_str());
  }
  const auto parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (Status made = create_private_folders(parent); !made) return made;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return errno_error(("cannot create " + folder.string()).c_str());
  return {};
}

// Opens a new temporary file beside the target. O_EXCL|O_NOFOLLOW: whatever already
// has a name (a link planted there, a leftover with other permissions) is never written
// through; the next name is tried instead.
int create_temporary(const std::filesystem::path& stem, std::string& name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = stem.string() + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(const std::string& name) : name_(name) {}
  ~TemporaryName() {
    if (!published_) ::unlink(name_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  void published() { published_ = true; }

 private:
  const std::string& name_;
  bool published_ = false;
};

}  // namespace

Status write_atomically(const std::filesystem::path& path, std::string_view bytes) {
  const auto folder = path.parent_path();
  if (!folder.empty()) {
    if (Status made = create_private_folders(folder); !made) return made;
  }
  std::string temporary;
  FileDescriptor fd(create_temporary(part_path(path), temporary));
  if (!fd.valid()) return errno_error(("cannot create " + temporary).c_str());
  TemporaryName cleanup(temporary);

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd.get(), data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error(("cannot write " + temporary).c_str());
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return errno_error(("cannot flush " + temporary).c_str());
  if (fd.release_and_close() != 0) return errno_error(("cannot close " + temporary).c_str());
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    return errno_error(("cannot replace " + path.string()).c_str());
  cleanup.published();

  FileDescriptor dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());  // best effort: the data itself is already durable
  return {};
}

}  // namespace larkspan
