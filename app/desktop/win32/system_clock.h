#pragma once
// Wall-clock time from the system's precise clock.
#include <cstdint>

#include "larkspan/clock.h"

namespace larkspan::win32 {

// FILETIME (100 ns since 1601-01-01) to milliseconds since 1970-01-01; 0 before 1970.
std::int64_t filetime_to_unix_ms(std::uint64_t filetime);

class PreciseSystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
};

}  // namespace larkspan::win32
