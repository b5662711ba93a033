#pragma once
// Where the native side's events go: to every window, or to one window by label.
// The desktop shell implements it; tests record what was emitted.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace larkspan {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // `to` absent (std::nullopt): every window. `to` a label: the window with that label
  // only; an empty label names no window, so the event reaches none. Failures (no
  // window alive) are ignored by the sink.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload,
                    std::optional<std::string_view> to = std::nullopt) = 0;
};

}  // namespace larkspan
