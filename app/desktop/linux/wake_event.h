#pragma once
// An eventfd that a thread sleeping in poll() on its own connection watches besides it, so
// that another thread can wake it: to hand it work, or to stop it before it is joined.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace larkspan::linux_backend {

class WakeEvent {
 public:
  WakeEvent() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeEvent() {
    if (fd_ >= 0) close(fd_);
  }
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  bool valid() const { return fd_ >= 0; }
  // For poll(): readable once woken, until drained.
  int fd() const { return fd_; }
  void wake() const {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
  }
  void drain() const {
    std::uint64_t count = 0;
    (void)!::read(fd_, &count, sizeof count);
  }

 private:
  int fd_;
};

}  // namespace larkspan::linux_backend
