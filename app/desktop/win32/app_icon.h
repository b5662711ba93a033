#pragma once
// The program's icon (windows and tray), drawn in code: a larkspan-violet clipboard.
#include <windows.h>

namespace larkspan::win32 {

// An icon of size × size pixels, or null when the system refuses it. The caller owns it
// (DestroyIcon).
HICON create_app_icon(int size);

}  // namespace larkspan::win32
