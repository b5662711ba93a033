#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "data_folder.h"
#include "larkspan/build_config.h"
#include "system_clock.h"

namespace larkspan::win32 {
namespace {

TEST(DataFolder, IsTheRoamingAppDataFolderJoinedWithTheAppId) {
  auto folder = roaming_data_folder();
  ASSERT_TRUE(folder);
  wchar_t appdata[MAX_PATH];
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appdata), S_OK);
  EXPECT_EQ(*folder, std::filesystem::path(appdata) / build::app_id);
  EXPECT_TRUE(folder->is_absolute());
}

TEST(PreciseSystemClock, CountsMillisecondsSince1970AndNothingBefore) {
  EXPECT_EQ(filetime_to_unix_ms(116444736000000000ULL), 0);
  EXPECT_EQ(filetime_to_unix_ms(116444736000000000ULL + 12345678), 1234);
  EXPECT_EQ(filetime_to_unix_ms(0), 0);
  EXPECT_EQ(filetime_to_unix_ms(116444735999999999ULL), 0);

  SYSTEMTIME st{};
  ::GetSystemTime(&st);
  FILETIME ft{};
  ::SystemTimeToFileTime(&st, &ft);
  const std::int64_t coarse = filetime_to_unix_ms((std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
  const std::int64_t precise = PreciseSystemClock().now_ms();
  EXPECT_GE(precise, coarse);
  EXPECT_LT(precise - coarse, 5000);
}

}  // namespace
}  // namespace larkspan::win32
