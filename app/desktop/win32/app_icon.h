#pragma once
// The program's icon (windows and tray), drawn in code: a larkspan-violet clipboard.
#include <windows.h>

namespace larkspan::win32 {

// The program's own look, or the look the tray shows while capture is paused: the same
// picture greyed, half transparent and struck through corner to corner.
enum class AppIconLook { Running, Paused };

// An icon of size × size pixels, or null when the system refuses it. The caller owns it
// (DestroyIcon).
HICON create_app_icon(int size, AppIconLook look = AppIconLook::Running);

}  // namespace larkspan::win32
