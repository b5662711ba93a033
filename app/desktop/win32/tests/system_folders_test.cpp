#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "data_folder.h"
#include "larkspan/build_config.h"
#include "system_clock.h"
#include "temp_folder.h"

namespace larkspan::win32 {
namespace {

TEST(DataFolder, IsTheLocalAppDataFolderJoinedWithTheAppId) {
  struct Case {
    Result<std::filesystem::path> folder;
    int csidl;
  } cases[] = {{local_data_folder(), CSIDL_LOCAL_APPDATA}, {roaming_data_folder(), CSIDL_APPDATA}};
  for (const Case& c : cases) {
    ASSERT_TRUE(c.folder);
    wchar_t known[MAX_PATH];
    ASSERT_EQ(::SHGetFolderPathW(nullptr, c.csidl, nullptr, 0, known), S_OK);
    EXPECT_EQ(*c.folder, std::filesystem::path(known) / build::app_id);
    EXPECT_TRUE(c.folder->is_absolute());
  }
}

TEST(DataFolder, AnEarlierVersionsFilesMoveOnceAndNeverOverALocalFolder) {
  larkspan::testing::TempFolder scratch;
  const auto roaming = scratch.path() / "roaming";
  const auto local = scratch.path() / "local";
  std::filesystem::create_directories(roaming);
  larkspan::testing::write_bytes(roaming / "history.json", "H");
  larkspan::testing::write_bytes(roaming / "settings.json", "S");
  ASSERT_TRUE(move_earlier_data(roaming, local));
  EXPECT_EQ(larkspan::testing::read_bytes(local / "history.json"), "H");
  EXPECT_EQ(larkspan::testing::read_bytes(local / "settings.json"), "S");
  EXPECT_FALSE(std::filesystem::exists(roaming));

  // A local folder already there wins: the roaming one is left alone.
  std::filesystem::create_directories(roaming);
  larkspan::testing::write_bytes(roaming / "history.json", "older");
  ASSERT_TRUE(move_earlier_data(roaming, local));
  EXPECT_EQ(larkspan::testing::read_bytes(local / "history.json"), "H");
  EXPECT_EQ(larkspan::testing::read_bytes(roaming / "history.json"), "older");
  // No earlier folder: nothing to do, nothing created.
  EXPECT_TRUE(move_earlier_data(scratch.path() / "none", scratch.path() / "fresh"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "fresh"));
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
  const std::int64_t coarse =
      filetime_to_unix_ms((std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
  const std::int64_t precise = PreciseSystemClock().now_ms();
  EXPECT_GE(precise, coarse);
  EXPECT_LT(precise - coarse, 5000);
}

}  // namespace
}  // namespace larkspan::win32
