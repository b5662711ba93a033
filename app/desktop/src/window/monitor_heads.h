#pragma once
// Monitors as the toolkit reports them, corrected by the display server's own list of
// screen areas ("heads") where that list knows more monitors than the toolkit does.
#include <vector>

#include "platform/shell.h"

namespace larkspan::desktop {

// `reported` (what the toolkit reports) unless the heads show more monitors than it does: then one
// monitor per head, its work area the head clipped to the work area the toolkit reported for the
// monitor the head lies in (the desktop's panels), its scale that monitor's, the first
// head primary.
std::vector<platform::Monitor> with_heads(std::vector<platform::Monitor> reported,
                                          const std::vector<platform::Rect>& heads);

}  // namespace larkspan::desktop
