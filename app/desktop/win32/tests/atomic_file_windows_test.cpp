#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "handles.h"
#include "larkspan/atomic_file.h"
#include "temp_folder.h"

namespace larkspan {
namespace {

class AtomicFileWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / L"larkspan-atomic-windows";
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;

  // The names in `folder` other than `target`'s.
  static std::vector<std::filesystem::path> others(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
      if (entry.path().filename() != target.filename()) found.push_back(entry.path().filename());
    return found;
  }
};

TEST_F(AtomicFileWindows, WritesNonAsciiPathsAndReplacesInPlace) {
  const auto target = dir / L"d\u00e9j\u00e0 \u65e5\u672c" / L"history.json";
  ASSERT_TRUE(write_atomically(target, std::string(3 << 20, 'a')));  // larger than one write
  ASSERT_TRUE(write_atomically(target, "{\"version\":1}"));
  EXPECT_EQ(larkspan::testing::read_bytes(target), "{\"version\":1}");
  EXPECT_TRUE(others(target).empty());
}

TEST_F(AtomicFileWindows, WhatIsAlreadyAtTheOldTemporaryNameIsNeverWrittenThrough) {
  const auto target = dir / L"history.json";
  std::filesystem::create_directories(dir);
  larkspan::testing::write_bytes(part_path(target), "someone else's");
  ASSERT_TRUE(write_atomically(target, "history"));
  EXPECT_EQ(larkspan::testing::read_bytes(part_path(target)), "someone else's");
  EXPECT_EQ(larkspan::testing::read_bytes(target), "history");
}

TEST_F(AtomicFileWindows, AFailedReplaceLeavesThePreviousFileWhole) {
  const auto target = dir / L"settings.json";
  ASSERT_TRUE(write_atomically(target, "previous"));
  {
    // Another program has the file open without letting it be replaced.
    win32::UniqueHandle held(::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    Status replaced = write_atomically(target, "new");
    ASSERT_FALSE(replaced);
    EXPECT_NE(replaced.error().message.find("cannot replace"), std::string::npos) << replaced.error().message;
  }
  EXPECT_EQ(larkspan::testing::read_bytes(target), "previous");
  // The failed save's temporary file is gone; the next save goes through.
  EXPECT_TRUE(others(target).empty());
  ASSERT_TRUE(write_atomically(target, "next"));
  EXPECT_EQ(larkspan::testing::read_bytes(target), "next");
}

TEST_F(AtomicFileWindows, AFolderThatCannotBeMadeIsReported) {
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / L"file") << "x"; }
  Status made = write_atomically(dir / L"file" / L"history.json", "x");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message.find("cannot create"), std::string::npos) << made.error().message;
}

}  // namespace
}  // namespace larkspan
