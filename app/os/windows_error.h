#pragma once
// The system's own description of a Windows error code, shared by the file replace here
// and by the Windows backend's failure texts and "clip: " lines.
#include <windows.h>

#include <string>

namespace larkspan::os {

// One line of UTF-8, without the trailing line break and full stop the system adds.
std::string system_message(DWORD code);

}  // namespace larkspan::os
