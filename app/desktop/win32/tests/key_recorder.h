#pragma once
// Records every keyboard event that reaches a low-level keyboard hook, on a thread of
// its own, as the system reports it (nothing is swallowed).
#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace larkspan::win32::testing {

struct RecordedKey {
  DWORD vk = 0;
  bool down = false;
  bool injected = false;
  ULONG_PTR extra = 0;
  bool operator==(const RecordedKey& o) const {
    return vk == o.vk && down == o.down && injected == o.injected && extra == o.extra;
  }
};

class KeyRecorder {
 public:
  KeyRecorder() {
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      MSG message;
      ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists now
      thread_id_ = ::GetCurrentThreadId();
      instance() = this;
      HHOOK hook = ::SetWindowsHookExW(WH_KEYBOARD_LL, procedure, ::GetModuleHandleW(nullptr), 0);
      hooked_ = hook != nullptr;
      ::SetEvent(ready);
      while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
      if (hook != nullptr) ::UnhookWindowsHookEx(hook);
      instance() = nullptr;
    });
    ::WaitForSingleObject(ready, 10000);
    ::CloseHandle(ready);
  }
  ~KeyRecorder() {
    ::PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  bool hooked() const { return hooked_; }

  // What arrived once `count` events are in (or 5 s passed), after a short settling
  // time in which nothing more should come.
  std::vector<RecordedKey> wait_for(std::size_t count) {
    for (int i = 0; i < 500 && size() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(mutex_);
    return keys_;
  }

 private:
  static KeyRecorder*& instance() {
    static KeyRecorder* current = nullptr;
    return current;
  }
  static LRESULT CALLBACK procedure(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && instance() != nullptr) {
      const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
      const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
      std::lock_guard lock(instance()->mutex_);
      instance()->keys_.push_back(
          {record->vkCode, down, (record->flags & LLKHF_INJECTED) != 0, record->dwExtraInfo});
    }
    return ::CallNextHookEx(nullptr, code, message, data);
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return keys_.size();
  }

  std::thread thread_;
  DWORD thread_id_ = 0;
  bool hooked_ = false;
  std::mutex mutex_;
  std::vector<RecordedKey> keys_;
};

}  // namespace larkspan::win32::testing
