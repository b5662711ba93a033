#include <gtest/gtest.h>

#include <filesystem>

#include "larkspan/atomic_file.h"
#include "temp_folder.h"

namespace larkspan {
namespace {

TEST(AtomicFile, ReplacesWholeFileAndCreatesFolders) {
  auto dir = std::filesystem::temp_directory_path() / "larkspan-atomic-test" / "a" / "b";
  std::filesystem::remove_all(dir.parent_path().parent_path());
  auto target = dir / "history.json";
  ASSERT_TRUE(write_atomically(target, "first"));
  ASSERT_TRUE(write_atomically(target, "second, longer"));
  EXPECT_EQ(testing::read_bytes(target), "second, longer");
  EXPECT_FALSE(std::filesystem::exists(dir / "history.json.part"));
  EXPECT_EQ(part_path(dir / "settings.json").filename(), "settings.json.part");
  std::filesystem::remove_all(dir.parent_path().parent_path());
}

}  // namespace
}  // namespace larkspan
