#pragma once
// The two windows as the program declares them; the shell creates both, hidden, before
// setup runs.
#include <vector>

#include "platform/shell.h"

namespace larkspan::desktop {

inline constexpr std::string_view main_window_label = "clip";
inline constexpr std::string_view bubble_window_label = "pick";

std::vector<platform::WindowConfig> declared_windows();

}  // namespace larkspan::desktop
