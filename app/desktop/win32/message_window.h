#pragma once
// Message-only windows: the clipboard listener, the global shortcuts and the instance
// guard each receive their system messages through one.
#include <windows.h>

#include "larkspan/result.h"

namespace larkspan::win32 {

// A message-only window of class `class_name` whose messages go to `procedure`. The
// class is registered on first use; a later registration by this process is not an
// error. The caller destroys the window.
Result<HWND> make_message_window(const wchar_t* class_name, WNDPROC procedure);

}  // namespace larkspan::win32
