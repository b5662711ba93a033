// Start-up as a backend's main runs it: the order of setup, what it builds, and every
// "clip: " line it may write.
#include <algorithm>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include "app/declared_windows.h"
#include "larkspan/build_config.h"
#include "program_fixture.h"

namespace larkspan::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

bool thread_started(sim::SimPlatform& p, std::string_view name) {
  auto& started = p.threads.started();
  return std::any_of(started.begin(), started.end(), [&](auto& t) { return t.name == name; });
}

TEST(Setup, FirstStartIsSilentWithEmptyHistoryDefaultsShortcutTrayAndWatcher) {
  DataFolder folder;
  Program program(folder);
  ASSERT_TRUE(program.started());

  EXPECT_THAT(program.log(), IsEmpty());
  EXPECT_EQ(
      program.ok("clip_state").dump(),
      R"({"paused":false,"kept":0,"newest":0,"cap":1000,"pinCap":500,"hotkey":"CmdOrCtrl+Shift+V","autoPaste":false,)"
      R"("version":")" +
          std::string(build::version) + R"(","tray":true,"problem":null,"skipped":null})");
  EXPECT_EQ(program.platform().shortcuts.registered(), "CmdOrCtrl+Shift+V");
  EXPECT_TRUE(thread_started(program.platform(), "watcher"));

  const auto& tray = program.platform().shell.tray();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->tooltip, "Larkspan");
  std::vector<std::string> ids;
  for (const auto& entry : tray->menu) ids.push_back(entry.id);
  EXPECT_THAT(ids, ElementsAre("open", "pause", "", "quit"));

  for (auto label : {"clip", "pick"}) {
    auto* w = program.platform().shell.sim_window(label);
    ASSERT_NE(w, nullptr) << label;
    EXPECT_FALSE(w->visible) << label;
  }
  EXPECT_FALSE(program.platform().shell.sim_window("pick")->config().focusable);
  // Nothing happens on its own: no event before anything was copied or called.
  EXPECT_THAT(program.event_names(), IsEmpty());
}

TEST(Setup, RestoresTheHistoryFileAndKeepsItsItems) {
  DataFolder folder;
  {
    Program first(folder);
    first.copy("kept across starts");
    first.tick();
    ASSERT_EQ(first.ok("clip_state")["kept"], 1);
  }
  Program second(folder);
  ASSERT_TRUE(second.started());
  auto rows = second.ok("clip_list", R"({"query":""})");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["preview"], "kept across starts");
}

// Names in the data folder that start with `prefix`.
std::vector<std::string> named(const DataFolder& folder, std::string_view prefix) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().filename().string().starts_with(prefix))
      found.push_back(entry.path().filename().string());
  return found;
}

TEST(Setup, DamagedHistoryFileIsKeptAsideAndTheFirstSaveDoesNotLoseIt) {
  DataFolder folder;
  const std::string damaged =
      R"({"version":1,"items":[{"id":1,"text":"pinned for good","at":5,"kind":"Pinned"},],"next_id":2})";
  folder.write("history.json", damaged);
  Program program(folder);
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.ok("clip_state")["kept"], 0);
  program.copy("the first capture saves");
  program.tick();
  ASSERT_EQ(program.ok("clip_state")["kept"], 1);

  const auto copies = named(folder, "history.json.damaged-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(folder.read(copies[0]), damaged);
  ASSERT_EQ(program.log().size(), 1u);
  EXPECT_TRUE(program.log()[0].starts_with("clip: ")) << program.log()[0];
  EXPECT_NE(program.log()[0].find(copies[0]), std::string::npos) << program.log()[0];
}

TEST(Setup, DamagedSettingsFileIsKeptAsideAndDoesNotShortenTheKeepPeriod) {
  DataFolder folder;
  const std::string damaged = R"({"hotkey": "Ctrl+Alt+H", "keep_days": 30, "window_pos": [10, 20],})";
  folder.write("settings.json", damaged);
  // Captured five days before the start: a one-day keep period would drop it.
  folder.write("history.json", R"({"version":1,"items":[{"id":1,"text":"five days old","at":)" +
                                   std::to_string(t0 - 5 * ms_per_day) +
                                   R"(,"kind":"Captured"}],"next_id":2})");
  Program program(folder);
  ASSERT_TRUE(program.started());
  EXPECT_EQ(program.ok("clip_state")["kept"], 1);
  program.tick();
  EXPECT_EQ(program.ok("clip_state")["kept"], 1);

  const auto copies = named(folder, "settings.json.damaged-");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(folder.read(copies[0]), damaged);
  ASSERT_EQ(program.log().size(), 1u);
  EXPECT_NE(program.log()[0].find(copies[0]), std::string::npos) << program.log()[0];
}

TEST(Setup, KeepPeriodComesFromTheSettingsFile) {
  DataFolder folder;
  folder.write("settings.json", R"({"keep_days": 7, "rev": 74})");
  Program program(folder);
  EXPECT_EQ(program.app().clip->history.with([](const History& h) { return h.keep_ms(); }), 7 * ms_per_day);
}

TEST(Setup, TakenShortcutIsOneLineAndTheProgramRunsWithoutIt) {
  DataFolder folder;
  Program program(folder, [](sim::SimPlatform& p) { p.shortcuts.set_taken({"CmdOrCtrl+Shift+V"}); });
  ASSERT_TRUE(program.started());
  ASSERT_EQ(program.log().size(), 1u);
  const std::string& line = program.log()[0];
  // The display form, named once, and none of the service's own words.
  EXPECT_EQ(line, "clip: Ctrl+Shift+V is taken by something else; use the tray icon\n");
  EXPECT_EQ(program.platform().shortcuts.registered(), std::nullopt);
  EXPECT_TRUE(program.platform().shell.tray().has_value());
}

TEST(Setup, MissingShortcutServiceIsOneLine) {
  DataFolder folder;
  Program program(folder, [](sim::SimPlatform& p) { p.shortcut_service_error = "no X server"; });
  ASSERT_TRUE(program.started());
  EXPECT_THAT(program.log(), ElementsAre("clip: the global shortcut plugin did not load: no X server\n"));
  // Settings changes still work without a shortcut service.
  EXPECT_TRUE(program.call("settings_set", R"({"patch":{"auto_paste":true}})").ok());
}

TEST(Setup, MissingTrayIsOneLineNamingTheShortcutAsTheUserReadsIt) {
  DataFolder folder;
  folder.write("settings.json", R"({"hotkey": "CmdOrCtrl+Alt+V", "rev": 74})");
  Program program(folder, [](sim::SimPlatform& p) { p.shell.refuse_tray = "the tray needs the app icon"; });
  ASSERT_TRUE(program.started());
  EXPECT_THAT(program.log(), ElementsAre("clip: no system tray (the tray needs the app icon); "
                                         "use Ctrl+Alt+V to open the window\n"));
  EXPECT_EQ(program.platform().shortcuts.registered(), "CmdOrCtrl+Alt+V");
  // The window's close button then names the shortcut instead of the tray.
  EXPECT_EQ(program.ok("clip_state")["tray"], false);
}

TEST(Setup, DataFolderThatCannotBeFoundEndsTheStart) {
  DataFolder folder;
  sim::SimPlatform sim(folder.path(), t0);
  sim.platform.data_folder = []() -> Result<std::filesystem::path> {
    return Error{"the home folder is not set"};
  };
  std::vector<std::string> log;
  auto previous = set_log_destination([&](std::string_view line) { log.emplace_back(line); });
  int status = desktop::run(sim.platform);
  set_log_destination(previous);
  EXPECT_EQ(status, 1);
  EXPECT_THAT(log, ElementsAre("clip: the clipboard manager could not start: the home folder is not set\n"));
  EXPECT_FALSE(thread_started(sim, "watcher"));
}

TEST(Setup, WatcherThreadThatCannotStartEndsTheStart) {
  DataFolder folder;
  sim::SimPlatform sim(folder.path(), t0);
  sim.threads.refuse = "watcher";
  std::vector<std::string> log;
  auto previous = set_log_destination([&](std::string_view line) { log.emplace_back(line); });
  int status = desktop::run(sim.platform);
  set_log_destination(previous);
  EXPECT_EQ(status, 1);
  EXPECT_THAT(log, ElementsAre("clip: the clipboard manager could not start: the clipboard "
                               "watcher could not start (the system has no resources for "
                               "another thread)\n"));
}

TEST(Setup, AfterTheLoopTheWatcherStopsAndTheProgramIsDestroyed) {
  DataFolder folder;
  sim::SimPlatform sim(folder.path(), t0);
  // Every copy of the file writer is one more owner of `token`: the shared state keeps
  // two (settings.json and history.json) for as long as it exists.
  auto token = std::make_shared<int>(0);
  sim.platform.write_file = [token](const std::filesystem::path& path, std::string_view bytes) {
    return write_atomically(path, bytes);
  };
  const long before = token.use_count();
  sim.clipboard.copy("captured by the running watcher", false);
  // The watcher runs on a real thread here; Quit comes once it has kept the copy.
  std::thread watcher;
  sim.shell.post([&] {
    watcher = std::thread(sim.threads.started().front().body);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (folder.read("history.json").find("captured") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sim.shell.exit(0);
  });
  EXPECT_EQ(desktop::run(sim.platform), 0);
  // run returns once the watcher's body has left the program; the thread itself may still
  // be on its way out. Were the program destroyed under a running watcher, the sanitizer
  // builds would report the use of freed memory here.
  watcher.join();
  EXPECT_EQ(token.use_count(), before) << "the shared state is gone";
  EXPECT_NE(folder.read("history.json").find("captured"), std::string::npos);
}

TEST(Setup, AThreadBodyStartedAfterTheProgramEndedReturnsWithoutTouchingIt) {
  DataFolder folder;
  Program program(folder);
  std::function<void()> body = program.platform().threads.started().front().body;
  program.end();
  body();  // the sanitizers would see a use of the destroyed watcher
  SUCCEED();
}

TEST(Setup, SecondLaunchShowsTheRunningCopysMainWindow) {
  DataFolder folder;
  Program program(folder);
  program.platform().instance.second_launch();
  EXPECT_TRUE(program.platform().shell.sim_window("clip")->visible);
  EXPECT_THAT(program.event_names(), IsEmpty());
}

TEST(Setup, QuitFromTheTrayEndsTheLoopWithStatusZeroAndTheCopyIsAlreadySaved) {
  DataFolder folder;
  Program program(folder);
  program.copy("saved before quit");
  program.tick();
  program.platform().shell.handlers().menu("quit");
  EXPECT_EQ(program.platform().shell.exit_status(), 0);
  EXPECT_NE(folder.read("history.json").find("saved before quit"), std::string::npos);
}

}  // namespace
}  // namespace larkspan::testing
