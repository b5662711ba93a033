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

Result<std::filesystem::path> keep_file_aside(const std::filesystem::path& file, std::string_view label,
                                              std::int64_t now_ms, KeepBy how) {
  if (is_symbolic_link(file)) return Error{"a symbolic link is left where it is"};
  const std::filesystem::path::string_type base =
      file.native() + std::filesystem::path("." + std::string(label) + "-" + damaged_stamp(now_ms)).native();
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path copy = base;
    if (n > 1) copy += "-" + std::to_string(n);
    std::error_code ec;
    // symlink_status: a dangling link at the name is taken too, and must not be replaced.
    if (std::filesystem::exists(std::filesystem::symlink_status(copy, ec))) continue;
    if (how == KeepBy::Move) {
      std::filesystem::rename(file, copy, ec);
    } else if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, ec) && !ec) {
      continue;  // taken in the meantime
    }
    if (ec) {
      // A copy cut short (a full disk) is not a kept copy.
      if (how == KeepBy::Copy) {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
      }
      return Error{ec.message(), ec == std::errc::no_space_on_device ? Fault::DiskFull : Fault::Other};
    }
    return copy;
  }
  return Error{"every name for the kept copy is taken"};
}

Result<std::filesystem::path> keep_damaged_file(const std::filesystem::path& file, std::int64_t now_ms) {
  return keep_file_aside(file, "damaged", now_ms, KeepBy::Move);
}

bool is_symbolic_link(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

std::string path_text(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace larkspan
