#include "system_clock.h"

#include <windows.h>

namespace larkspan::win32 {

std::int64_t filetime_to_unix_ms(std::uint64_t filetime) {
  constexpr std::uint64_t unix_epoch = 116444736000000000ULL;  // 1970-01-01 in FILETIME units
  if (filetime < unix_epoch) return 0;
  return static_cast<std::int64_t>((filetime - unix_epoch) / 10000);
}

std::int64_t PreciseSystemClock::now_ms() const {
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  return filetime_to_unix_ms((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

}  // namespace larkspan::win32
