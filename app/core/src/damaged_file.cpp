#include "larkspan/damaged_file.h"

#include <chrono>
#include <cstdio>
#include <system_error>

namespace larkspan {

std::string damaged_stamp(std::int64_t now_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> when{milliseconds{now_ms}};
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss<minutes> time{floor<minutes>(when - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

Result<std::filesystem::path> keep_damaged_file(const std::filesystem::path& file, std::int64_t now_ms) {
  const std::filesystem::path::string_type base =
      file.native() + std::filesystem::path(".damaged-" + damaged_stamp(now_ms)).native();
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path copy = base;
    if (n > 1) copy += "-" + std::to_string(n);
    std::error_code ec;
    // symlink_status: a dangling link at the name is taken too, and must not be replaced.
    if (std::filesystem::exists(std::filesystem::symlink_status(copy, ec))) continue;
    std::filesystem::rename(file, copy, ec);
    if (ec) return Error{ec.message()};
    return copy;
  }
  return Error{"every name for the kept copy is taken"};
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace larkspan
