#pragma once
// Owners for the system handles the Windows backend uses: each releases its handle
// when it goes out of scope, whatever path leaves the scope.
#include <windows.h>

#include <utility>

namespace larkspan::win32 {

// A kernel object handle (process, thread, event, mutex, file), closed with CloseHandle.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() { reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void reset() {
    if (*this) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// An open registry key, closed with RegCloseKey.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  HKEY get() const { return key_; }
  // For RegOpenKeyExW's out parameter.
  HKEY* out() { return &key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  HKEY key_ = nullptr;
};

// A global memory block this program still owns. GlobalFree'd unless `release`d (after
// SetClipboardData took it over, the block belongs to the system).
class GlobalMemory {
 public:
  explicit GlobalMemory(HGLOBAL block) : block_(block) {}
  ~GlobalMemory() {
    if (block_ != nullptr) ::GlobalFree(block_);
  }
  GlobalMemory(const GlobalMemory&) = delete;
  GlobalMemory& operator=(const GlobalMemory&) = delete;

  HGLOBAL get() const { return block_; }
  explicit operator bool() const { return block_ != nullptr; }
  HGLOBAL release() { return std::exchange(block_, nullptr); }

 private:
  HGLOBAL block_;
};

// GlobalLock for the length of a scope. `data()` is null when the lock failed.
template <class T>
class GlobalLockGuard {
 public:
  explicit GlobalLockGuard(HGLOBAL block) : block_(block), data_(static_cast<T*>(::GlobalLock(block))) {}
  ~GlobalLockGuard() {
    if (data_ != nullptr) ::GlobalUnlock(block_);
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

  T* data() const { return data_; }

 private:
  HGLOBAL block_;
  T* data_;
};

}  // namespace larkspan::win32
