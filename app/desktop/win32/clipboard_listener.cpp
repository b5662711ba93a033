#include "clipboard_listener.h"

#include "message_window.h"
#include "system_error.h"

namespace larkspan::win32 {
namespace {

constexpr const wchar_t* window_class = L"LarkspanClipboardListener";

}  // namespace

Result<std::unique_ptr<ClipboardListener>> ClipboardListener::start(std::function<void()> changed) {
  auto window = make_message_window(window_class, window_procedure);
  if (!window) return window.error();
  std::unique_ptr<ClipboardListener> listener(new ClipboardListener(*window, std::move(changed)));
  ::SetWindowLongPtrW(*window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(listener.get()));
  if (!::AddClipboardFormatListener(*window))
    return Error{last_error_message()};  // the window goes with `listener`
  return listener;
}

ClipboardListener::~ClipboardListener() {
  ::RemoveClipboardFormatListener(window_);
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ::DestroyWindow(window_);
}

LRESULT CALLBACK ClipboardListener::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                     LPARAM lparam) {
  if (message == WM_CLIPBOARDUPDATE) {
    auto* listener = reinterpret_cast<ClipboardListener*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (listener != nullptr && listener->changed_) listener->changed_();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace larkspan::win32
