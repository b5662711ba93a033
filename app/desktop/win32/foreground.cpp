#include "foreground.h"

#include <windows.h>
#include <oleacc.h>

#include "monitors.h"

namespace larkspan::win32 {
namespace {

HWND to_hwnd(platform::NativeWindow window) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}
platform::NativeWindow from_hwnd(HWND window) {
  return static_cast<platform::NativeWindow>(reinterpret_cast<std::uintptr_t>(window));
}

}  // namespace

std::optional<platform::CursorPosition> Win32Foreground::cursor_position() {
  return win32::cursor_position();
}

platform::NativeWindow Win32Foreground::foreground_window() { return from_hwnd(::GetForegroundWindow()); }

std::optional<platform::GuiThreadInfo> Win32Foreground::gui_thread_info(platform::NativeWindow window) {
  const DWORD thread = ::GetWindowThreadProcessId(to_hwnd(window), nullptr);
  if (thread == 0) return std::nullopt;
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!::GetGUIThreadInfo(thread, &info)) return std::nullopt;
  platform::GuiThreadInfo out;
  out.focus = from_hwnd(info.hwndFocus);
  if (info.hwndCaret != nullptr) {
    POINT top_left{info.rcCaret.left, info.rcCaret.top};
    POINT bottom_right{info.rcCaret.right, info.rcCaret.bottom};
    if (::ClientToScreen(info.hwndCaret, &top_left) && ::ClientToScreen(info.hwndCaret, &bottom_right) &&
        bottom_right.y > top_left.y) {
      out.caret = platform::CaretAnchor{top_left.x, top_left.y, bottom_right.y};
    }
  }
  return out;
}

std::optional<platform::Rect> Win32Foreground::accessible_caret(platform::NativeWindow window) {
  // Every time, on the calling thread; the result does not matter (already initialised
  // is fine).
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IAccessible* object = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(to_hwnd(window), static_cast<DWORD>(OBJID_CARET), IID_IAccessible,
                                          reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    return std::nullopt;
  }
  VARIANT self;
  ::VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  long left = 0;
  long top = 0;
  long width = 0;
  long height = 0;
  const HRESULT hr = object->accLocation(&left, &top, &width, &height, self);
  object->Release();
  if (FAILED(hr)) return std::nullopt;
  return platform::Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                        static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

std::optional<platform::Rect> Win32Foreground::window_rect(platform::NativeWindow window) {
  RECT r;
  if (!::GetWindowRect(to_hwnd(window), &r)) return std::nullopt;
  return to_rect(r);
}

void Win32Foreground::set_foreground_window(platform::NativeWindow window) {
  ::SetForegroundWindow(to_hwnd(window));
}

}  // namespace larkspan::win32
