#pragma once
// The system's own description of an error code, for failure texts and "clip: " lines.
#include <windows.h>

#include <string>

namespace larkspan::win32 {

// One line of UTF-8, without the trailing line break and full stop the system adds.
std::string system_message(DWORD code);
inline std::string last_error_message() { return system_message(::GetLastError()); }

}  // namespace larkspan::win32
