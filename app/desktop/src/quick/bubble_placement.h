#pragma once
// Where the bubble goes: the text cursor's anchor (found through the foreground
// window's caret, accessibility, the caret remembered for that window, the focused
// field, the window itself or the mouse pointer) and the window rectangle that fits the
// page's measured size against it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foreground.h"
#include "platform/shell.h"

namespace larkspan::desktop::quick {

// The window rectangle in physical pixels.
struct BubbleRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const BubbleRect&) const = default;
};

// The monitor that contains `point`, else the primary one, else a 1920 x 1080 work area
// at (0, 0) with scale 1.
platform::Monitor monitor_for(const std::vector<platform::Monitor>& monitors, std::int32_t x, std::int32_t y);

// The bubble's rectangle for a page that measured `w` x `h` CSS pixels: the size clamped
// to 80…900 x 30…200 and scaled, centred on the anchor's x, above the caret with a margin
// of 8 x scale (below it when there is no room above), kept inside the work area.
BubbleRect fit_bubble(const platform::CaretAnchor& anchor, double w, double h,
                      const platform::Monitor& monitor);

// The anchor of the last opening at which a real caret was found, with its foreground
// window; reused for a later opening in the same window when no caret can be found.
class CaretMemory {
 public:
  void remember(platform::NativeWindow window, const platform::CaretAnchor& anchor);
  std::optional<platform::CaretAnchor> recall(platform::NativeWindow window) const;

 private:
  mutable std::mutex mutex_;
  platform::NativeWindow window_ = 0;
  std::optional<platform::CaretAnchor> anchor_;
};

struct AnchorFound {
  platform::CaretAnchor anchor;
  platform::NativeWindow target = 0;  // the foreground window (0: none)
};

// The first rule that yields: the thread's caret, the accessibility caret (of the
// focused control, then of the foreground window), the remembered caret, a focused
// single-line field, the foreground window's upper third, the pointer.
AnchorFound find_anchor(platform::Foreground& foreground, CaretMemory& memory,
                        const platform::CursorPosition& pointer);

}  // namespace larkspan::desktop::quick
