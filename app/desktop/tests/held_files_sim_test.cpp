// Data files another program holds open without sharing while the program starts (a
// backup tool, a virus scanner, a sync client): they can be neither read, moved aside nor
// replaced, and no save may replace them once they are let go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "program_fixture.h"

namespace larkspan::sim::testing {
namespace {

using ::testing::HasSubstr;

const std::string pins = R"({"version":1,"items":[{"id":1,"text":"pinned one","at":5,"kind":"Pinned"},)"
                         R"({"id":2,"text":"pinned two","at":6,"kind":"Pinned"}],"next_id":3})";

class HeldFiles : public SimProgram {
 protected:
  void start_with_held(std::vector<std::string> names) {
    start([&](SimPlatform& p) {
      std::set<std::filesystem::path> held;
      for (const auto& name : names) held.insert((p.data_folder / name).lexically_normal());
      p.files.set_held(std::move(held));
    });
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const json& row : cmd("clip_list", {{"query", ""}}))
      out.push_back(row.at("preview").get<std::string>());
    return out;
  }
  std::vector<std::string> names_starting(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_->path()))
      if (entry.path().filename().string().starts_with(prefix))
        found.push_back(entry.path().filename().string());
    return found;
  }
  std::string log_text() {
    std::string all;
    for (const auto& line : program_->log()) all += line;
    return all;
  }
};

TEST_F(HeldFiles, AHistoryFileHeldAtStartIsNeverSavedOverAndItsPinsComeBack) {
  folder_->write("history.json", pins);
  start_with_held({"history.json"});
  EXPECT_TRUE(texts().empty());
  EXPECT_THAT(log_text(),
              HasSubstr("history.json could not be read; starting empty; it could not be kept aside"));

  // Still held: the copy is kept, in the pending file; the pins stay in their file.
  capture("copied while it is held");
  EXPECT_EQ(folder_->read("history.json"), pins);
  EXPECT_THAT(folder_->read("history-pending.json"), HasSubstr("copied while it is held"));
  EXPECT_THAT(log_text(), HasSubstr("the history is saved as "));

  // Let go: the next save reads it, and the pins are back, after what was copied since.
  ok({{"held", json::array()}});
  capture("copied after it was let go");
  EXPECT_EQ(texts(), (std::vector<std::string>{"copied after it was let go", "copied while it is held",
                                               "pinned one", "pinned two"}));
  EXPECT_THAT(folder_->read("history.json"), HasSubstr("pinned two"));
  EXPECT_FALSE(std::filesystem::exists(folder_->path() / "history-pending.json"));

  // And so after a restart.
  program_.reset();
  start();
  EXPECT_EQ(texts(), (std::vector<std::string>{"copied after it was let go", "copied while it is held",
                                               "pinned one", "pinned two"}));
}

TEST_F(HeldFiles, AHistoryFileStillHeldAtTheNextStartKeepsBothHalves) {
  folder_->write("history.json", pins);
  start_with_held({"history.json"});
  capture("first run");
  program_.reset();

  start_with_held({"history.json"});
  EXPECT_EQ(texts(), std::vector<std::string>{"first run"});
  capture("second run");
  EXPECT_EQ(folder_->read("history.json"), pins);
  program_.reset();

  start();
  EXPECT_EQ(texts(), (std::vector<std::string>{"second run", "first run", "pinned one", "pinned two"}));
}

TEST_F(HeldFiles, ASettingsFileHeldAtStartIsKeptAsideBeforeTheFirstSettingsSave) {
  settings_file({{"keep_days", 7}, {"hotkey", "Ctrl+Alt+H"}});
  const std::string record = folder_->read("settings.json");
  start_with_held({"settings.json"});
  EXPECT_THAT(log_text(), HasSubstr("settings.json could not be read; using the default settings"));

  // A change while it is held stays in memory; the file is not replaced.
  cmd("settings_set", {{"patch", {{"auto_paste", true}}}});
  EXPECT_EQ(folder_->read("settings.json"), record);
  EXPECT_THAT(log_text(), HasSubstr("could not save settings: "));
  EXPECT_TRUE(names_starting("settings.json.damaged-").empty());

  // Let go: the next save moves the user's record aside first, then writes.
  ok({{"held", json::array()}});
  cmd("settings_set", {{"patch", {{"quick_count", 8}}}});
  const auto kept = names_starting("settings.json.damaged-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(folder_->read(kept[0]), record);
  EXPECT_EQ(settings_on_disk()["auto_paste"], true);
  EXPECT_EQ(settings_on_disk()["quick_count"], 8);
}

}  // namespace
}  // namespace larkspan::sim::testing
