#include "message_window.h"

#include "system_error.h"

namespace larkspan::win32 {

Result<HWND> make_message_window(const wchar_t* class_name, WNDPROC procedure) {
  HINSTANCE module = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = procedure;
  cls.hInstance = module;
  cls.lpszClassName = class_name;
  if (!::RegisterClassExW(&cls) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{last_error_message()};
  }
  HWND window = ::CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
  if (window == nullptr) return Error{last_error_message()};
  return window;
}

}  // namespace larkspan::win32
