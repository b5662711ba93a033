#include "quick/quick_values.h"

#include <algorithm>

namespace larkspan::desktop::quick {

QuickSettingsValues derive_quick_values(const Settings& effective) {
  QuickSettingsValues v;
  v.mode = effective.quick == "hold" ? mode_hold : effective.quick == "chord" ? mode_chord : mode_off;
  v.let_go = effective.quick_pick == "release";
  v.hold_ms = std::clamp<std::uint32_t>(effective.quick_hold_ms, 150, 1500);
  v.close = effective.quick_close == "double"  ? close_double
            : effective.quick_close == "right" ? close_right
                                               : close_outside;
  return v;
}

void apply_quick_values(QuickValues& values, const Settings& effective) {
  const QuickSettingsValues v = derive_quick_values(effective);
  (void)values.mode.exchange(v.mode);
  (void)values.let_go.exchange(v.let_go);
  (void)values.hold_ms.exchange(v.hold_ms);
  (void)values.close.exchange(v.close);
}

}  // namespace larkspan::desktop::quick
