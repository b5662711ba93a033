#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "data_folder.h"
#include "handles.h"
#include "history_fakes.h"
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

// The names in `folder`, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void set_age(const std::filesystem::path& file, std::chrono::hours age) {
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
}

constexpr std::int64_t t0 = 1'700'000'000'000;  // 2023-11-14T22:13:20Z

struct MoveFixture : ::testing::Test {
  larkspan::testing::TempFolder scratch;
  std::filesystem::path roaming = scratch.path() / "roaming";
  std::filesystem::path local = scratch.path() / "local";
  core_testing::LogCapture log;
};

TEST_F(MoveFixture, EveryFileMovesAlsoIntoALocalFolderThatAlreadyExists) {
  std::filesystem::create_directories(roaming / "EBWebView" / "Default");
  larkspan::testing::write_bytes(roaming / "history.json", "H");
  larkspan::testing::write_bytes(roaming / "settings.json", "S");
  larkspan::testing::write_bytes(roaming / "EBWebView" / "Default" / "Preferences", "P");
  // The web engine made its profile folder here first: the move still happens.
  std::filesystem::create_directories(local / "WebView2");
  move_earlier_data(roaming, local, t0);
  EXPECT_EQ(larkspan::testing::read_bytes(local / "history.json"), "H");
  EXPECT_EQ(larkspan::testing::read_bytes(local / "settings.json"), "S");
  EXPECT_EQ(larkspan::testing::read_bytes(local / "EBWebView" / "Default" / "Preferences"), "P");
  EXPECT_FALSE(std::filesystem::exists(roaming));
  EXPECT_TRUE(log.lines().empty());

  // No earlier folder: nothing to do, nothing created.
  move_earlier_data(scratch.path() / "none", scratch.path() / "fresh", t0);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "fresh"));
}

TEST_F(MoveFixture, OfTwoFilesOfOneNameTheOlderIsKeptAsideUnderANameOfItsOwn) {
  struct Case {
    const char* name;
    std::chrono::hours roaming_age, local_age;
    const char* kept_in_place;
    const char* kept_aside;
  } cases[] = {
      {"the local file is the newer", std::chrono::hours(48), std::chrono::hours(1), "local", "roaming"},
      {"the roaming file is the newer", std::chrono::hours(1), std::chrono::hours(48), "roaming", "local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(roaming);
    std::filesystem::remove_all(local);
    std::filesystem::create_directories(roaming);
    std::filesystem::create_directories(local);
    larkspan::testing::write_bytes(roaming / "settings.json", "roaming");
    larkspan::testing::write_bytes(local / "settings.json", "local");
    set_age(roaming / "settings.json", c.roaming_age);
    set_age(local / "settings.json", c.local_age);
    const std::size_t before = log.lines().size();
    move_earlier_data(roaming, local, t0);
    EXPECT_EQ(larkspan::testing::read_bytes(local / "settings.json"), c.kept_in_place);
    EXPECT_EQ(larkspan::testing::read_bytes(local / "settings.json.older-20231114T2213"), c.kept_aside);
    EXPECT_EQ(names_in(local),
              (std::vector<std::string>{"settings.json", "settings.json.older-20231114T2213"}));
    EXPECT_FALSE(std::filesystem::exists(roaming));
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_NE(log.lines().back().find("is kept as " + (local / "settings.json.older-20231114T2213").string()),
              std::string::npos)
        << log.lines().back();
  }
}

TEST_F(MoveFixture, AFileHeldOpenStaysBehindAndMovesAtALaterStart) {
  std::filesystem::create_directories(roaming);
  larkspan::testing::write_bytes(roaming / "history.json", "H");
  larkspan::testing::write_bytes(roaming / "settings.json", "S");
  {
    // Another program has the settings open without sharing during this start.
    UniqueHandle held(::CreateFileW((roaming / "settings.json").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    move_earlier_data(roaming, local, t0);
  }
  EXPECT_EQ(larkspan::testing::read_bytes(local / "history.json"), "H");
  EXPECT_FALSE(std::filesystem::exists(local / "settings.json"));
  EXPECT_EQ(larkspan::testing::read_bytes(roaming / "settings.json"), "S");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("settings.json"), std::string::npos) << log.lines()[0];

  // The next start: the local folder exists, and what was left moves all the same.
  move_earlier_data(roaming, local, t0);
  EXPECT_EQ(larkspan::testing::read_bytes(local / "settings.json"), "S");
  EXPECT_FALSE(std::filesystem::exists(roaming));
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
