#include "larkspan/settings_change.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "larkspan/strict_json.h"
#include "history_fakes.h"
#include "service_fakes.h"
#include "temp_folder.h"

namespace larkspan {
namespace {

using nlohmann::json;
using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

// A running program's settings side: settings.json loaded from a temporary folder, the
// effective window shortcut registered with a fake service, a history and its file.
class SettingsChangeTest : public ::testing::Test {
 protected:
  // Starts the program over a settings.json holding `file` (nothing: no file).
  void start(std::optional<std::string> file = std::nullopt) {
    if (file) write_bytes(settings_path(dir.path()), *file);
    store = std::make_unique<SettingsStore>(settings_path(dir.path()),
                                            load_settings(dir.path(), 1'700'000'000'000));
    hotkey = std::make_unique<Hotkey>(shortcuts, [] {});
    ASSERT_TRUE(hotkey->register_window_shortcut(store->effective().hotkey));
    services = std::make_unique<SettingsServices>(SettingsServices{
        *store, hotkey.get(), history, history_file, autostart, events,
        [this](const Settings& effective) { applied.push_back(effective); }, PlatformTraits{}});
    shortcuts.calls.clear();
  }

  Result<nlohmann::ordered_json> set(std::string_view patch) {
    Result<json> parsed = parse_strict_json(patch);
    EXPECT_TRUE(parsed) << patch;
    return settings_set(*services, *parsed);
  }

  // Everything a refused change must leave as it was.
  struct World {
    Settings stored;
    std::string file;
    std::set<std::string> active;
    std::optional<std::string> current;
    std::size_t applied;
    std::size_t events;
    std::int64_t keep_ms;
    bool operator==(const World&) const = default;
  };
  World world() {
    return {store->stored(),
            read_bytes(store->path()),
            shortcuts.active(),
            hotkey->current(),
            applied.size(),
            events.events.size(),
            history.with([](History& h) { return h.keep_ms(); })};
  }

  TempFolder dir;
  testing::FakeShortcutService shortcuts;
  testing::FakeAutostart autostart;
  core_testing::RecordingSink events;
  Guarded<History> history{std::uint32_t{1}};
  HistoryFile history_file{dir.path() / "history.json"};
  std::vector<Settings> applied;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<Hotkey> hotkey;
  std::unique_ptr<SettingsServices> services;
};

const std::string chord_sentence =
    "Ctrl+Shift+V is your quick paste \u2014 pick another for the window, or change quick paste.";

TEST_F(SettingsChangeTest, ARefusalChangesNothingAnywhere) {
  start(R"({"quick": "chord", "keep_days": 7, "auto_paste": false, "window_pos": [3, 4], "rev": 74})");
  shortcuts.taken.insert("Alt+Q");
  ASSERT_EQ(hotkey->current(), "CmdOrCtrl+Alt+V");

  struct Case {
    const char* patch;
    std::string sentence;
  };
  const Case cases[] = {
      {R"({"hotkey": "   "})", "Press a combination."},
      {R"({"hotkey": "Ctrl+PageUp"})", "PageUp can't be used in a shortcut."},
      {R"({"hotkey": "Ctrl+V+Shift"})", "Use modifiers, then one key \u2014 like Ctrl+Shift+V."},
      {R"({"hotkey": "Shift+V"})", "Add Ctrl, Alt or Cmd, so typing never opens the window."},
      {R"({"hotkey": "Ctrl+V"})", "That's paste in other apps \u2014 pick another."},
      {R"({"keep_days": 2})", "Keep for 1, 7 or 30 days."},
      {R"({"keep_days": 1, "quick": "sometimes"})", "Choose hold Ctrl+V, Ctrl+Shift+V or off."},
      {R"({"quick_pick": "Sticky"})", "Choose release or click."},
      {R"({"quick_hold_ms": 0})", "Choose short, normal or long."},
      {R"({"quick_at": "mouse"})", "The bubble opens at the text cursor."},
      {R"({"quick_count": 4294967295})", "Show 3, 5 or 8 items."},
      {R"({"quick_close": "left"})", "Choose click outside, double-click or right-click."},
      {R"({"auto_paste": true, "window_at": "Last"})", "Choose centre, mouse or last place."},
      // A valid shortcut earlier in the order is neither saved nor registered.
      {R"({"hotkey": "Alt+V", "quick_count": 6})", "Show 3, 5 or 8 items."},
      {R"({"hotkey": "CmdOrCtrl+Shift+V"})", chord_sentence},
      {R"({"hotkey": "commandorcontrol + shift + v", "auto_paste": true})", chord_sentence},
      {R"({"hotkey": "Alt+Q", "auto_paste": true})",
       "Alt+Q is already used by another app \u2014 pick another."},
  };
  const World before = world();
  for (const Case& c : cases) {
    Result<nlohmann::ordered_json> answer = set(c.patch);
    ASSERT_FALSE(answer) << c.patch;
    EXPECT_EQ(answer.error().message, c.sentence) << c.patch;
    EXPECT_EQ(world(), before) << c.patch;
  }
}

TEST_F(SettingsChangeTest, PatchMembersOfTheWrongTypeAreArgumentErrors) {
  start();
  const World before = world();
  for (const char* patch :
       {R"({"keep_days": "7"})", R"({"keep_days": -1})", R"({"keep_days": 1.5})", R"({"keep_days": 7.0})",
        R"({"keep_days": 4294967296})", R"({"auto_paste": "yes"})", R"({"auto_paste": 1})",
        R"({"hotkey": ["Alt+V"]})", R"({"quick": 1, "keep_days": 7})", R"([])", R"("hotkey")", R"(null)"}) {
    Result<nlohmann::ordered_json> answer = set(patch);
    ASSERT_FALSE(answer) << patch;
    EXPECT_TRUE(answer.error().message.starts_with("The argument patch")) << answer.error().message;
    EXPECT_EQ(world(), before) << patch;
  }
  // Null members and members of other names leave things as they are.
  Result<Patch> p = decode_patch(json::parse(R"({"hotkey": null, "keep_days": null, "rev": 9,
                                                 "window_pos": [1, 2], "quick_count": 8})"));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->hotkey);
  EXPECT_FALSE(p->keep_days);
  EXPECT_EQ(p->quick_count, 8u);
}

TEST_F(SettingsChangeTest, TheChordRule) {
  // Turning chord mode on while the window has Ctrl+Shift+V moves the window silently.
  start();
  Result<nlohmann::ordered_json> on = set(R"({"quick": "chord"})");
  ASSERT_TRUE(on) << on.error().message;
  EXPECT_EQ((*on)["settings"]["hotkey"], "CmdOrCtrl+Alt+V");
  EXPECT_EQ((*on)["saved"]["hotkey"], "CmdOrCtrl+Alt+V");
  EXPECT_EQ(hotkey->current(), "CmdOrCtrl+Alt+V");
  EXPECT_EQ(shortcuts.active(), std::set<std::string>{"shortcut CmdOrCtrl+Alt+V"});

  // Asking for Ctrl+Shift+V back without touching quick paste is refused...
  Result<nlohmann::ordered_json> refused = set(R"({"hotkey": "CmdOrCtrl+Shift+V"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, chord_sentence);

  // ...and accepted together with a change of quick paste.
  Result<nlohmann::ordered_json> back = set(R"({"hotkey": "CmdOrCtrl+Shift+V", "quick": "hold"})");
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ((*back)["saved"]["hotkey"], "CmdOrCtrl+Shift+V");
  EXPECT_EQ(hotkey->current(), "CmdOrCtrl+Shift+V");

  // Both in one patch: the patch changes quick, so the window moves without a word.
  Result<nlohmann::ordered_json> both = set(R"({"hotkey": "CmdOrCtrl+Shift+V", "quick": "chord"})");
  ASSERT_TRUE(both);
  EXPECT_EQ((*both)["saved"]["hotkey"], "CmdOrCtrl+Alt+V");

  // Only the exact canonical text counts: a recorded Ctrl+Shift+V stays.
  Result<nlohmann::ordered_json> recorded = set(R"({"hotkey": "Ctrl+Shift+V"})");
  ASSERT_TRUE(recorded);
  EXPECT_EQ((*recorded)["settings"]["hotkey"], "Ctrl+Shift+V");
  EXPECT_EQ((*recorded)["settings"]["quick"], "chord");
}

TEST_F(SettingsChangeTest, TheShortcutMovesOnlyWhenTheEffectiveOneChanges) {
  start(R"({"hotkey": "Ctrl+V", "rev": 74})");  // refused when read: the default is in effect
  ASSERT_EQ(hotkey->current(), "CmdOrCtrl+Shift+V");
  ASSERT_TRUE(set(R"({"keep_days": 7})"));
  ASSERT_TRUE(set(R"({"hotkey": "CmdOrCtrl+Shift+V"})"));
  EXPECT_TRUE(shortcuts.calls.empty());

  ASSERT_TRUE(set(R"({"hotkey": "alt + v"})"));
  EXPECT_EQ(hotkey->current(), "Alt+V");
  shortcuts.calls.clear();
  ASSERT_TRUE(set(R"({"hotkey": "Alt+V"})"));
  EXPECT_TRUE(shortcuts.calls.empty());
}

TEST_F(SettingsChangeTest, AnAcceptedChangeSavesNextRefreshesQuickPasteAndAnnounces) {
  // Hand-edited values the effective record replaces stay in the stored one.
  start(R"({"keep_days": 3, "quick": "Hold", "window_pos": [-10, 20], "rev": 74})");
  Result<nlohmann::ordered_json> answer = set(R"({"auto_paste": true, "quick_pick": "click"})");
  ASSERT_TRUE(answer) << answer.error().message;

  Settings expected;
  expected.keep_days = 3;
  expected.quick = "Hold";
  expected.window_pos = WindowPos{-10, 20};
  expected.rev = 74;
  expected.auto_paste = true;
  expected.quick_pick = "click";
  EXPECT_EQ(store->stored(), expected);
  EXPECT_EQ(read_bytes(store->path()), encode_settings(expected));
  EXPECT_EQ((*answer)["saved"]["quick_pick"], "click");
  EXPECT_EQ((*answer)["settings"]["quick_pick"], "sticky");
  EXPECT_EQ((*answer)["saved"]["keep_days"], 3);
  EXPECT_EQ((*answer)["settings"]["keep_days"], 1);

  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], normalise(expected));
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].first, "clip:changed");
  EXPECT_TRUE(events.events[0].second.is_null());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "history.json"));

  ASSERT_TRUE(set(R"({"keep_days": 30})"));
  EXPECT_EQ(history.with([](History& h) { return h.keep_ms(); }), 30 * ms_per_day);
}

TEST_F(SettingsChangeTest, AnEmptyPatchSavesTheRecordAgainWithThePositionInMemory) {
  start();
  store->set_window_pos({640, 480});
  ASSERT_TRUE(set("{}"));
  Result<Settings> on_disk = decode_settings(read_bytes(store->path()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->window_pos, (WindowPos{640, 480}));
  EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(SettingsChangeTest, TheViewIsCompactAndInItsOrder) {
  start(R"({"keep_days": 3, "window_pos": [1, -2], "rev": 74})");
  autostart.value = std::nullopt;
  const std::string settings =
      R"({"hotkey":"CmdOrCtrl+Shift+V","auto_paste":false,"keep_days":1,"quick":"hold","quick_pick":"sticky",)"
      R"("quick_hold_ms":400,"quick_at":"caret","quick_count":5,"quick_close":"outside",)"
      R"("caret_everywhere":false,"window_at":"last","window_pos":[1,-2],"rev":74})";
  std::string saved = settings;
  saved.replace(saved.find("\"keep_days\":1"), 13, "\"keep_days\":3");
  EXPECT_EQ(settings_get(*services).dump(),
            R"({"settings":)" + settings + R"(,"saved":)" + saved +
                R"(,"presets":["CmdOrCtrl+Shift+V","Alt+V","CmdOrCtrl+Alt+V","CmdOrCtrl+Shift+Space"],)"
                R"("keepDays":[1,7,30],"pasteReady":true,"pasteHint":"","mac":false,"autostart":null,)"
                R"("quickAvailable":true,"quickHolds":[250,400,650],"quickCounts":[3,5,8],)"
                R"("quickCloses":["outside","double","right"],"quickNote":"","caretEverywhere":false,)"
                R"("shortcutHint":""})");

  services->traits.quick_available = false;
  services->traits.paste_hint = "needs a helper";
  services->traits.quick_note = "works in some places";
  autostart.value = true;
  nlohmann::ordered_json view = settings_get(*services);
  EXPECT_EQ(view["quickAvailable"], false);
  EXPECT_EQ(view["pasteHint"], "needs a helper");
  EXPECT_EQ(view["quickNote"], "works in some places");
  EXPECT_EQ(view["autostart"], true);
}

TEST_F(SettingsChangeTest, WithoutAShortcutServiceChangesAreStillSaved) {
  start();
  services->hotkey = nullptr;
  ASSERT_TRUE(set(R"({"hotkey": "Alt+V"})"));
  EXPECT_EQ(store->stored().hotkey, "Alt+V");
}

TEST_F(SettingsChangeTest, AutostartSetAnswersTheViewOrTheServiceSentence) {
  start();
  const std::string file = read_bytes(store->path());
  Result<nlohmann::ordered_json> on = autostart_set(*services, true);
  ASSERT_TRUE(on);
  EXPECT_EQ((*on)["autostart"], true);
  Result<nlohmann::ordered_json> off = autostart_set(*services, false);
  ASSERT_TRUE(off);
  EXPECT_EQ((*off)["autostart"], false);

  autostart.refuse = true;
  autostart.sentence = "The desktop did not accept that change.";
  Result<nlohmann::ordered_json> refused = autostart_set(*services, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The desktop did not accept that change.");
  EXPECT_EQ(read_bytes(store->path()), file);
  EXPECT_TRUE(events.events.empty());
}

TEST_F(SettingsChangeTest, TheWindowPositionIsSavedOnlyForLastPlace) {
  start(R"({"window_at": "center", "rev": 74})");
  const std::string file = read_bytes(store->path());
  store->set_window_pos({5, 6});
  save_window_pos(*services);
  EXPECT_EQ(read_bytes(store->path()), file);

  ASSERT_TRUE(set(R"({"window_at": "last"})"));
  store->set_window_pos({7, 8});
  save_window_pos(*services);
  Result<Settings> on_disk = decode_settings(read_bytes(store->path()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->window_pos, (WindowPos{7, 8}));
}

// A second change arriving while the first is between its copy and its save waits for
// it, so neither undoes the other's field.
TEST_F(SettingsChangeTest, OverlappingChangesDoNotUndoEachOther) {
  start();
  std::future<bool> second;
  bool second_finished_early = false;
  shortcuts.on_register = [&] {
    if (second.valid()) return;
    second = std::async(std::launch::async, [&] { return bool(set(R"({"auto_paste": true})")); });
    // Correct code keeps the second change waiting; give a wrong one time to finish.
    second_finished_early = second.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
  };
  ASSERT_TRUE(set(R"({"hotkey": "Alt+V"})"));
  ASSERT_TRUE(second.get());
  EXPECT_FALSE(second_finished_early);
  EXPECT_EQ(store->stored().hotkey, "Alt+V");
  EXPECT_TRUE(store->stored().auto_paste);
}

}  // namespace
}  // namespace larkspan
