// The history commands as the main window calls them: results, the save-then-announce
// order, and what they leave alone.
#include <gmock/gmock.h>

#include "larkspan/build_config.h"
#include "larkspan/history_file.h"
#include "program_fixture.h"

namespace larkspan::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Copies texts one after the other (newest last) and lets the watcher keep each.
void keep(Program& program, std::initializer_list<std::string> texts) {
  for (const auto& text : texts) {
    program.copy(text);
    program.tick();
  }
  (void)program.events();
}

// Every history file write and every event, in the order they happened.
struct Trace {
  std::vector<std::string> steps;
  void attach(sim::SimPlatform& p) {
    FileWriter real = p.platform.write_file;
    p.platform.write_file = [this, real](const std::filesystem::path& path, std::string_view bytes) {
      steps.push_back("write " + path.filename().string());
      return real(path, bytes);
    };
    p.shell.on_emit = [this](const sim::SimEvent& e) { steps.push_back("emit " + e.name); };
  }
};

TEST(HistoryCommands, ChangesSaveFirstAndAnnounceSecondWhateverTheirResult) {
  DataFolder folder;
  Trace trace;
  Program program(folder, [&](sim::SimPlatform& p) { trace.attach(p); });
  keep(program, {"alpha", "beta"});

  struct Case {
    const char* command;
    const char* args;
    const char* result;
  };
  for (const Case& c :
       {Case{"clip_pin", R"({"id":1})", R"("Pinned")"}, Case{"clip_pin", R"({"id":1})", R"("AlreadyPinned")"},
        Case{"clip_pin", R"({"id":99})", R"("NotFound")"}, Case{"clip_unpin", R"({"id":1})", "true"},
        Case{"clip_unpin", R"({"id":1})", "false"}, Case{"clip_remove", R"({"id":2})", "true"},
        Case{"clip_remove", R"({"id":2})", "false"}, Case{"clip_clear", "{}", "1"},
        Case{"clip_clear", "{}", "0"}}) {
    trace.steps.clear();
    EXPECT_EQ(program.ok(c.command, c.args).dump(), c.result) << c.command << " " << c.args;
    EXPECT_THAT(trace.steps, ElementsAre("write history.json", "emit clip:changed"))
        << c.command << " " << c.args;
  }
  EXPECT_EQ(folder.read("history.json").find("alpha"), std::string::npos);
}

TEST(HistoryCommands, PauseAnnouncesWithoutSavingAndAnswersTheFlagInForce) {
  DataFolder folder;
  Trace trace;
  Program program(folder, [&](sim::SimPlatform& p) { trace.attach(p); });
  trace.steps.clear();
  EXPECT_EQ(program.ok("clip_pause", R"({"on":true})"), true);
  EXPECT_EQ(program.ok("clip_pause", R"({"on":true})"), true);
  EXPECT_THAT(trace.steps, ElementsAre("emit clip:changed", "emit clip:changed"));
  EXPECT_EQ(program.ok("clip_state")["paused"], true);

  // While paused, a copy is neither kept nor reported, nor taken after the resume; the
  // next copy is.
  program.copy("while paused");
  program.tick();
  EXPECT_EQ(program.ok("clip_state")["kept"], 0);
  EXPECT_EQ(program.ok("clip_pause", R"({"on":false})"), false);
  (void)program.events();
  program.tick();
  EXPECT_EQ(program.ok("clip_state")["kept"], 0);
  EXPECT_THAT(program.event_names(), IsEmpty());
  program.copy("after the pause");
  program.tick();
  EXPECT_EQ(program.ok("clip_state")["kept"], 1);
  EXPECT_THAT(program.event_names(), ElementsAre("clip:changed"));
}

TEST(HistoryCommands, PinningTheFiveHundredAndFirstItemAnswersFull) {
  DataFolder folder;
  Snapshot start;
  for (std::uint64_t id = 501; id >= 1; --id) {
    start.items.push_back(Item{id, "item " + std::to_string(id), t0, Kind::Captured});
  }
  start.next_id = 502;
  folder.write("history.json", encode_history(start));
  // The saves of 500 pins need not reach the disk here.
  Program program(folder, [](sim::SimPlatform& p) {
    p.platform.write_file = [](const std::filesystem::path&, std::string_view) { return Status(); };
  });
  ASSERT_EQ(program.ok("clip_state")["kept"], 501);
  for (int id = 1; id <= 500; ++id) {
    ASSERT_EQ(program.ok("clip_pin", R"({"id":)" + std::to_string(id) + "}"), "Pinned");
  }
  EXPECT_EQ(program.ok("clip_pin", R"({"id":501})").dump(), R"({"Full":{"cap":500}})");
}

TEST(HistoryCommands, ListFiltersNewestFirstAndNeverSaves) {
  DataFolder folder;
  Trace trace;
  Program program(folder, [&](sim::SimPlatform& p) { trace.attach(p); });
  keep(program, {"apple pie", "banana", "Apple juice"});
  trace.steps.clear();

  auto rows = program.ok("clip_list", R"({"query":"apple"})");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["preview"], "Apple juice");
  EXPECT_EQ(rows[1]["preview"], "apple pie");
  EXPECT_EQ(program.ok("clip_list", R"({"query":"cherry"})").dump(), "[]");
  EXPECT_THAT(trace.steps, IsEmpty());
  // The window gets previews, never an item's whole text.
  EXPECT_FALSE(rows[0].contains("text"));
}

TEST(HistoryCommands, ListExpiresOldItemsWithoutSavingOrAnnouncing) {
  DataFolder folder;
  Program program(folder);
  keep(program, {"old"});
  const std::string saved = folder.read("history.json");
  program.line(R"({"now":)" + std::to_string(t0 + 2 * ms_per_day) + "}");
  EXPECT_EQ(program.ok("clip_list", R"({"query":""})").dump(), "[]");
  EXPECT_THAT(program.event_names(), IsEmpty());
  EXPECT_EQ(folder.read("history.json"), saved);
}

TEST(HistoryCommands, PasteQueuesTheWriteWhichIsNotCapturedAgain) {
  DataFolder folder;
  Program program(folder);
  keep(program, {"first", "second"});
  program.platform().shell.sim_window("clip")->visible = true;

  EXPECT_EQ(program.ok("clip_paste", R"({"id":1})"), true);
  // Queued only: the watcher writes on its next turn.
  EXPECT_EQ(program.platform().clipboard.state().writes, 0u);
  EXPECT_FALSE(program.platform().shell.sim_window("clip")->visible);
  program.tick(3);
  auto clipboard = program.platform().clipboard.state();
  EXPECT_EQ(clipboard.text, "first");
  EXPECT_EQ(clipboard.writes, 1u);
  // Read back: no new item, no event, and the item is neither moved nor re-dated.
  EXPECT_THAT(program.event_names(), IsEmpty());
  auto rows = program.ok("clip_list", R"({"query":""})");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["preview"], "second");
}

TEST(HistoryCommands, PasteOfAnUnknownIdAnswersFalseAndLeavesClipboardAndWindow) {
  DataFolder folder;
  Program program(folder);
  keep(program, {"only"});
  program.platform().shell.sim_window("clip")->visible = true;
  EXPECT_EQ(program.ok("clip_paste", R"({"id":42})"), false);
  program.tick();
  EXPECT_EQ(program.platform().clipboard.state().writes, 0u);
  EXPECT_TRUE(program.platform().shell.sim_window("clip")->visible);
}

TEST(HistoryCommands, FailedSaveIsLoggedAndTheCommandStillAnswersAndAnnounces) {
  DataFolder folder;
  Program program(folder);
  keep(program, {"kept"});
  program.line(R"({"fail":{"save":true}})");
  EXPECT_EQ(program.ok("clip_pin", R"({"id":1})"), "Pinned");
  EXPECT_THAT(program.event_names(), ElementsAre("clip:changed"));
  ASSERT_FALSE(program.log().empty());
  EXPECT_TRUE(program.log().back().starts_with("clip: could not save history: ")) << program.log().back();
  // The file still holds the last good save.
  EXPECT_NE(folder.read("history.json").find("Captured"), std::string::npos);
}

TEST(HistoryCommands, StateReadsTheEffectiveSettings) {
  DataFolder folder;
  folder.write("settings.json", R"({"hotkey":"ctrl+alt+k","auto_paste":true,"rev":74})");
  Program program(folder);
  keep(program, {"a", "b"});
  EXPECT_EQ(
      program.ok("clip_state").dump(),
      R"({"paused":false,"kept":2,"newest":2,"cap":1000,"pinCap":500,"hotkey":"Ctrl+Alt+K","autoPaste":true,)"
      R"("version":")" +
          std::string(build::version) + R"(","tray":true,"problem":null,"skipped":null})");
}

TEST(HistoryCommands, OpenAccessibilityAnswersFalse) {
  DataFolder folder;
  Program program(folder);
  EXPECT_EQ(program.ok("open_accessibility"), false);
  EXPECT_EQ(program.ok("open_accessibility", R"({"anything":1})"), false);
}

// "Keep it anyway": the page learns only the sentence and whether it may offer to keep
// the text; clip_keep keeps it while it is still on the clipboard.
TEST(HistoryCommands, ARefusedLookalikeCanBeKeptAnywayWhileItIsOnTheClipboard) {
  DataFolder folder;
  Trace trace;
  Program program(folder, [&](sim::SimPlatform& p) { trace.attach(p); });
  program.copy("2024");
  program.tick();
  auto events = program.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "clip:refused");
  EXPECT_EQ(events[0].payload,
            nlohmann::ordered_json({{"reason", "Skipped — looked like a one-time code"}, {"canKeep", true}}));
  EXPECT_EQ(events[0].payload.dump().find("2024"), std::string::npos);

  trace.steps.clear();
  EXPECT_EQ(program.ok("clip_keep"), true);
  EXPECT_THAT(trace.steps, ElementsAre("write history.json", "emit clip:changed"));
  EXPECT_EQ(program.ok("clip_list", R"({"query":""})")[0]["preview"], "2024");
  EXPECT_NE(folder.read("history.json").find("\"2024\""), std::string::npos);
  // Once only, and the same clipboard content is not taken again.
  trace.steps.clear();
  EXPECT_EQ(program.ok("clip_keep"), false);
  program.tick();
  EXPECT_THAT(trace.steps, IsEmpty());
  EXPECT_EQ(program.ok("clip_state")["kept"], 1);
  // The text is never written to the log.
  for (const std::string& line : program.log()) EXPECT_EQ(line.find("2024"), std::string::npos) << line;
}

TEST(HistoryCommands, NothingToKeepAnywayAfterTheClipboardChangedOrForOtherRefusals) {
  DataFolder folder;
  Program program(folder);
  // Another copy after the refusal: the refused text is no longer on the clipboard.
  program.copy("123456");
  program.tick();
  program.copy("just words");
  program.tick();
  (void)program.events();
  EXPECT_EQ(program.ok("clip_keep"), false);
  EXPECT_EQ(program.ok("clip_state")["kept"], 1);
  // Content without text (an image) after the refusal.
  program.copy("654321");
  program.tick();
  program.line(R"({"copy":null})");
  program.tick();
  EXPECT_EQ(program.ok("clip_keep"), false);

  // Too big and opted-out texts are never offered and never kept.
  struct Case {
    const char* what;
    std::string request;
    const char* reason;
  } cases[] = {
      {"opted out", R"({"copy":"123456","opt_out":true})",
       "Skipped — the app you copied from asked not to be recorded"},
      {"too big", nlohmann::json({{"copy", std::string(70000, '7')}}).dump(),
       "Too big to keep — 68 KB, the limit is 64 KB"},
  };
  for (const Case& c : cases) {
    (void)program.events();
    program.line(c.request);
    program.tick();
    auto events = program.events();
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].payload, nlohmann::ordered_json({{"reason", c.reason}, {"canKeep", false}}))
        << c.what;
    EXPECT_EQ(program.ok("clip_keep"), false) << c.what;
  }
  EXPECT_EQ(program.ok("clip_state")["kept"], 1);
}

// The ids of the rows, newest first.
std::vector<std::uint64_t> row_ids(Program& program) {
  std::vector<std::uint64_t> ids;
  for (const auto& row : program.ok("clip_list", R"({"query":""})"))
    ids.push_back(row["id"].get<std::uint64_t>());
  return ids;
}

void set_now(Program& program, std::int64_t now) { program.line(R"({"now":)" + std::to_string(now) + "}"); }

TEST(HistoryCommands, UndoPutsTheLastRemovalBackWhileItIsOnOffer) {
  DataFolder folder;
  Trace trace;
  Program program(folder, [&](sim::SimPlatform& p) { trace.attach(p); });
  keep(program, {"alpha", "beta", "gamma"});
  program.ok("clip_pin", R"({"id":2})");

  // A removed pin comes back in its place, pinned, saved first and announced second.
  EXPECT_EQ(program.ok("clip_remove", R"({"id":2})"), true);
  EXPECT_EQ(folder.read("history.json").find("beta"), std::string::npos);
  trace.steps.clear();
  EXPECT_EQ(program.ok("clip_undo"), 1);
  EXPECT_THAT(trace.steps, ElementsAre("write history.json", "emit clip:changed"));
  EXPECT_THAT(row_ids(program), ElementsAre(3, 2, 1));
  EXPECT_EQ(program.ok("clip_list", R"({"query":"beta"})")[0]["kind"], "Pinned");
  EXPECT_NE(folder.read("history.json").find("beta"), std::string::npos);
  // Once only; nothing to undo changes nothing and says nothing.
  trace.steps.clear();
  EXPECT_EQ(program.ok("clip_undo"), 0);
  EXPECT_THAT(trace.steps, IsEmpty());

  // A clear, taken back nine seconds later, with a copy made in between kept on top.
  EXPECT_EQ(program.ok("clip_clear"), 3);
  set_now(program, t0 + 9'000);
  keep(program, {"delta"});
  EXPECT_EQ(program.ok("clip_undo"), 3);
  EXPECT_THAT(row_ids(program), ElementsAre(4, 3, 2, 1));

  // A removal that found nothing leaves the last real one on offer.
  EXPECT_EQ(program.ok("clip_remove", R"({"id":1})"), true);
  EXPECT_EQ(program.ok("clip_remove", R"({"id":99})"), false);
  EXPECT_EQ(program.ok("clip_undo"), 1);

  // Long after the offer ran out, the items are gone for good.
  EXPECT_EQ(program.ok("clip_remove", R"({"id":1})"), true);
  set_now(program, t0 + 9'000 + 13'000);
  EXPECT_EQ(program.ok("clip_undo"), 0);
  EXPECT_THAT(row_ids(program), ElementsAre(4, 3, 2));
}

TEST(HistoryCommands, PeekSendsTheSelectedTextCutAndItsLineCount) {
  DataFolder folder;
  Program program(folder);
  std::string many;
  for (int i = 1; i <= 300; ++i) many += "line " + std::to_string(i) + "\n";
  keep(program, {"  first line\n\tsecond line\n\n", many, std::string(40'000, 'x')});
  EXPECT_EQ(program.ok("clip_peek", R"({"id":1})").dump(),
            R"({"text":"first line\n\tsecond line","lines":2,"cut":false})");
  auto long_one = program.ok("clip_peek", R"({"id":2})");
  EXPECT_EQ(long_one["lines"], 300);
  EXPECT_EQ(long_one["cut"], true);
  EXPECT_EQ(long_one["text"].get<std::string>().rfind("line 200"),
            long_one["text"].get<std::string>().size() - 8);
  auto wide = program.ok("clip_peek", R"({"id":3})");
  EXPECT_EQ(wide["text"].get<std::string>().size(), 16u * 1024);
  EXPECT_EQ(wide["cut"], true);
  EXPECT_EQ(program.ok("clip_peek", R"({"id":99})"), nullptr);
  EXPECT_FALSE(program.call("clip_peek", R"({"id":"1"})").ok());
}

TEST(HistoryCommands, StateTellsTheIdOfTheLatestCapture) {
  DataFolder folder;
  Program program(folder);
  EXPECT_EQ(program.ok("clip_state")["newest"], 0);
  keep(program, {"a", "b"});
  EXPECT_EQ(program.ok("clip_state")["newest"], 2);
  // Removing, clearing and pinning are not captures.
  program.ok("clip_pin", R"({"id":1})");
  program.ok("clip_clear");
  EXPECT_EQ(program.ok("clip_state")["newest"], 2);
}

}  // namespace
}  // namespace larkspan::testing
