#pragma once
// The system's own description of an error code, for failure texts and "clip: " lines.
#include <windows.h>

#include <string>

#include "windows_error.h"

namespace larkspan::win32 {

// One line of UTF-8, without the trailing line break and full stop the system adds.
inline std::string system_message(DWORD code) { return os::system_message(code); }
inline std::string last_error_message() { return system_message(::GetLastError()); }

}  // namespace larkspan::win32
