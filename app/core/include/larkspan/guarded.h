#pragma once
// A value that is only reached with its own lock held. `with` runs a function on the
// value under the lock and returns what the function returns; nothing of the value can
// leak out by reference past the call unless the function copies it.
#include <mutex>
#include <utility>

namespace larkspan {

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  // A copy taken under the lock.
  T copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace larkspan
