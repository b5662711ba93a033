#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "larkspan/atomic_file.h"
#include "temp_folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace larkspan {
namespace {

using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// Everything in the folder but the names given.
std::vector<std::string> others(const std::filesystem::path& folder,
                                std::initializer_list<const char*> known) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) found.push_back(name);
  }
  return found;
}

TEST(AtomicFile, ReplacesWholeFileAndCreatesFolders) {
  TempFolder scratch;
  auto dir = scratch.path() / "a" / "b";
  auto target = dir / "history.json";
  ASSERT_TRUE(write_atomically(target, "first"));
  ASSERT_TRUE(write_atomically(target, "second, longer"));
  EXPECT_EQ(read_bytes(target), "second, longer");
  EXPECT_TRUE(others(dir, {"history.json"}).empty());
  EXPECT_EQ(part_path(dir / "settings.json").filename(), "settings.json.part");
}

TEST(AtomicFile, AFailedSaveLeavesNoTemporaryFileBehind) {
  TempFolder scratch;
  const auto target = scratch.path() / "history.json";
  std::filesystem::create_directories(target / "in the way");  // rename cannot replace it
  EXPECT_FALSE(write_atomically(target, "data"));
  EXPECT_TRUE(others(scratch.path(), {"history.json"}).empty());
}

#if !defined(_WIN32)
TEST(AtomicFile, NeverWritesThroughWhatIsAlreadyAtTheTemporaryName) {
  TempFolder scratch;
  const auto target = scratch.path() / "history.json";
  const auto victim = scratch.path() / "elsewhere";
  write_bytes(victim, "someone else's file");
  std::filesystem::create_symlink(victim, part_path(target));
  ASSERT_TRUE(write_atomically(target, "history"));
  EXPECT_EQ(read_bytes(victim), "someone else's file");
  EXPECT_EQ(read_bytes(target), "history");
  EXPECT_TRUE(std::filesystem::is_symlink(part_path(target)));  // left for the next start

  // A world-readable leftover at the old name lends its mode to nothing.
  const auto settings = scratch.path() / "settings.json";
  write_bytes(part_path(settings), "old");
  ::chmod(part_path(settings).c_str(), 0644);
  ASSERT_TRUE(write_atomically(settings, "{}"));
  for (const auto& written : {target, settings}) {
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << written;
  }
}

TEST(AtomicFile, CreatesTheFoldersItMakesPrivate) {
  TempFolder scratch;
  ::chmod(scratch.path().c_str(), 0755);
  const auto data = scratch.path() / "share" / "app";
  const mode_t old_mask = ::umask(022);
  Status written = write_atomically(data / "history.json", "x");
  ::umask(old_mask);
  ASSERT_TRUE(written);
  for (const auto& folder : {data, data.parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
  // A folder that already exists keeps its mode.
  struct stat info {};
  ASSERT_EQ(::stat(scratch.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
}
#endif

TEST(AtomicFile, RemovesTheLeftoversOfKilledSavesOnly) {
  TempFolder scratch;
  const auto target = scratch.path() / "history.json";
  for (const char* name : {"history.json", "history.json.part", "history.json.part-1-2", "settings.json.part",
                           "history.json.damaged-20261216T1312"})
    write_bytes(scratch.path() / name, "x");
  remove_leftover_parts(target);
  auto left = others(scratch.path(), {});
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"history.json", "history.json.damaged-20261216T1312",
                                            "settings.json.part"}));
  remove_leftover_parts(scratch.path() / "missing" / "history.json");  // no folder: nothing to do
}

}  // namespace
}  // namespace larkspan
