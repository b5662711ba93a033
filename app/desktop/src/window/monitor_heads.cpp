#include "window/monitor_heads.h"

#include <algorithm>
#include <cstdint>

namespace larkspan::desktop {
namespace {

platform::Rect intersect(const platform::Rect& a, const platform::Rect& b) {
  const std::int64_t x0 = std::max<std::int64_t>(a.x, b.x);
  const std::int64_t y0 = std::max<std::int64_t>(a.y, b.y);
  const std::int64_t x1 = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t y1 = std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  if (x1 <= x0 || y1 <= y0) return a;  // no overlap: the whole head
  return platform::Rect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                        static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

}  // namespace

std::vector<platform::Monitor> with_heads(std::vector<platform::Monitor> reported,
                                          const std::vector<platform::Rect>& heads) {
  if (heads.size() <= reported.size()) return reported;
  std::vector<platform::Monitor> monitors;
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const platform::Rect& head = heads[i];
    platform::Monitor m{head, head, 1.0, i == 0};
    const std::int64_t cx = std::int64_t{head.x} + head.width / 2;
    const std::int64_t cy = std::int64_t{head.y} + head.height / 2;
    for (const auto& g : reported) {
      if (g.area.contains(cx, cy)) {
        m.work_area = intersect(head, g.work_area);
        m.scale = g.scale;
        break;
      }
    }
    monitors.push_back(m);
  }
  return monitors;
}

}  // namespace larkspan::desktop
