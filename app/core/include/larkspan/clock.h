#pragma once
// Wall-clock time enters the core through this interface (or as a `now` argument),
// never read inside the store, so tests and the simulator control it.
#include <chrono>
#include <cstdint>

namespace larkspan {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01T00:00:00Z; 0 for any earlier time.
  virtual std::int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
  }
};

}  // namespace larkspan
