#include "instance_guard.h"

#include <system_error>

#include "larkspan/damaged_file.h"
#include "message_window.h"
#include "system_error.h"

namespace larkspan::win32 {

NamedInstanceGuard::NamedInstanceGuard(std::wstring name, std::optional<std::filesystem::path> data_folder)
    : name_(std::move(name)),
      data_folder_(std::move(data_folder)),
      window_class_(L"LarkspanInstance:" + name_),
      show_message_(::RegisterWindowMessageW((L"LarkspanShowMainWindow:" + name_).c_str())) {}

NamedInstanceGuard::~NamedInstanceGuard() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

HWND NamedInstanceGuard::find_running_copy() const {
  return ::FindWindowExW(HWND_MESSAGE, nullptr, window_class_.c_str(), nullptr);
}

bool NamedInstanceGuard::tell_running_copy() const {
  // The running copy may be between taking the lock and making its window, or run in
  // another session, where it cannot be reached: give it a moment, then leave.
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (HWND running = find_running_copy()) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(running, &process);
      ::AllowSetForegroundWindow(process);  // so its main window may come to the front
      ::PostMessageW(running, show_message_, 0, 0);
      return true;
    }
    ::Sleep(50);
  }
  return false;
}

Result<bool> NamedInstanceGuard::claim() {
  if (!claimed_) claimed_ = take();
  return *claimed_;
}

Result<bool> NamedInstanceGuard::acquire(std::function<void()> on_second_launch) {
  on_second_launch_ = std::move(on_second_launch);
  return claim();
}

Result<bool> NamedInstanceGuard::take() {
  // The window exists before the locks, so a copy that finds them taken finds the
  // window. Messages wait in its queue until the event loop runs.
  auto window = make_message_window(window_class_.c_str(), window_procedure);
  if (!window) return Error{"cannot set up the instance window: " + window.error().message};
  window_ = *window;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  auto second = [this]() -> Result<bool> {
    data_lock_.reset();
    mutex_.reset();
    ::DestroyWindow(window_);
    window_ = nullptr;
    running_elsewhere_ = !tell_running_copy();
    return false;
  };

  if (data_folder_) {
    std::error_code ec;
    std::filesystem::create_directories(*data_folder_, ec);
    if (ec) return Error{"cannot create " + path_text(*data_folder_) + ": " + ec.message()};
    const std::filesystem::path lock = *data_folder_ / L"instance.lock";
    // No sharing: while this handle is open, every other open of the file fails, from
    // any session. The system closes it when the process ends, however it ends.
    data_lock_ = UniqueHandle(::CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!data_lock_) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return second();
      return Error{"cannot open " + path_text(lock) + ": " + system_message(error)};
    }
  }

  mutex_ = UniqueHandle(::CreateMutexW(nullptr, FALSE, (L"Local\\" + name_).c_str()));
  const DWORD created = ::GetLastError();
  if (!mutex_) return Error{"cannot create the instance mutex: " + system_message(created)};
  if (created == ERROR_ALREADY_EXISTS) return second();
  return true;
}

LRESULT CALLBACK NamedInstanceGuard::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                      LPARAM lparam) {
  auto* guard = reinterpret_cast<NamedInstanceGuard*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (guard != nullptr && message == guard->show_message_) {
    if (guard->on_second_launch_) guard->on_second_launch_();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace larkspan::win32
