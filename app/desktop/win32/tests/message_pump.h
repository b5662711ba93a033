#pragma once
// Runs this thread's messages for a while, as the program's event loop would.
#include <windows.h>

#include <functional>

namespace larkspan::win32::testing {

// Until `done` says so or `limit_ms` passed; whether `done` came true.
inline bool pump_until(const std::function<bool()>& done, DWORD limit_ms = 5000) {
  const ULONGLONG end = ::GetTickCount64() + limit_ms;
  for (;;) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (done()) return true;
    if (::GetTickCount64() >= end) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

inline void pump_for(DWORD ms) {
  pump_until([] { return false; }, ms);
}

}  // namespace larkspan::win32::testing
