#include "instance_guard.h"

#include "message_window.h"
#include "system_error.h"

namespace larkspan::win32 {

NamedInstanceGuard::NamedInstanceGuard(std::wstring name)
    : name_(std::move(name)),
      window_class_(L"LarkspanInstance:" + name_),
      show_message_(::RegisterWindowMessageW((L"LarkspanShowMainWindow:" + name_).c_str())) {}

NamedInstanceGuard::~NamedInstanceGuard() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

HWND NamedInstanceGuard::find_running_copy() const {
  return ::FindWindowExW(HWND_MESSAGE, nullptr, window_class_.c_str(), nullptr);
}

Result<bool> NamedInstanceGuard::acquire(std::function<void()> on_second_launch) {
  on_second_launch_ = std::move(on_second_launch);
  // The window exists before the mutex, so a copy that finds the mutex finds the window.
  auto window = make_message_window(window_class_.c_str(), window_procedure);
  if (!window) return Error{"cannot set up the instance window: " + window.error().message};
  window_ = *window;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  mutex_ = UniqueHandle(::CreateMutexW(nullptr, FALSE, (L"Local\\" + name_).c_str()));
  const DWORD created = ::GetLastError();
  if (!mutex_) return Error{"cannot create the instance mutex: " + system_message(created)};
  if (created != ERROR_ALREADY_EXISTS) return true;

  // Another copy runs: tell it, then leave.
  mutex_.reset();
  ::DestroyWindow(window_);
  window_ = nullptr;
  // The running copy may be between creating its window and its mutex; give it a moment.
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (HWND running = find_running_copy()) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(running, &process);
      ::AllowSetForegroundWindow(process);  // so its main window may come to the front
      ::PostMessageW(running, show_message_, 0, 0);
      break;
    }
    ::Sleep(50);
  }
  return false;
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
