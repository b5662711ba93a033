#include "larkspan/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "larkspan/diagnostics.h"
#include "temp_folder.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace larkspan {
namespace {

using testing::read_bytes;
using testing::TempFolder;
using testing::write_bytes;

constexpr std::int64_t t0 = 1'700'000'000'000;  // 2023-11-14T22:13:20Z

const char* const defaults_file =
    "{\n"
    "  \"hotkey\": \"CmdOrCtrl+Shift+V\",\n"
    "  \"auto_paste\": false,\n"
    "  \"keep_days\": 1,\n"
    "  \"quick\": \"hold\",\n"
    "  \"quick_pick\": \"sticky\",\n"
    "  \"quick_hold_ms\": 400,\n"
    "  \"quick_at\": \"caret\",\n"
    "  \"quick_count\": 5,\n"
    "  \"quick_close\": \"outside\",\n"
    "  \"caret_everywhere\": false,\n"
    "  \"window_at\": \"last\",\n"
    "  \"window_pos\": null,\n"
    "  \"rev\": 74\n"
    "}";

// Collects the "clip: " lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = set_log_destination([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { set_log_destination(previous_); }
  std::vector<std::string> lines;

 private:
  LogDestination previous_;
};

TEST(SettingsFile, WritesThePrettyFormByteForByte) {
  Settings s;
  s.rev = settings_rev;
  EXPECT_EQ(encode_settings(s), defaults_file);

  s.hotkey = "Ctrl+\"Q\"\\";
  s.auto_paste = true;
  s.keep_days = 4294967295u;
  s.quick = "H\u00f6ld";
  s.window_pos = WindowPos{-1920, 40};
  EXPECT_EQ(encode_settings(s),
            "{\n"
            "  \"hotkey\": \"Ctrl+\\\"Q\\\"\\\\\",\n"
            "  \"auto_paste\": true,\n"
            "  \"keep_days\": 4294967295,\n"
            "  \"quick\": \"H\u00f6ld\",\n"
            "  \"quick_pick\": \"sticky\",\n"
            "  \"quick_hold_ms\": 400,\n"
            "  \"quick_at\": \"caret\",\n"
            "  \"quick_count\": 5,\n"
            "  \"quick_close\": \"outside\",\n"
            "  \"caret_everywhere\": false,\n"
            "  \"window_at\": \"last\",\n"
            "  \"window_pos\": [\n"
            "    -1920,\n"
            "    40\n"
            "  ],\n"
            "  \"rev\": 74\n"
            "}");
  // What is written reads back as the same record.
  Result<Settings> back = decode_settings(encode_settings(s));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
}

TEST(SettingsFile, ReadsMembersInAnyOrderKeepsOddTextsAndIgnoresUnknownOnes) {
  Result<Settings> s = decode_settings(R"(  {"rev": 74, "extra": [1, {"x": null}],
      "window_pos": [-2147483648, 2147483647], "quick": "Hold", "hotkey": " ctrl + alt + v ",
      "keep_days": 3, "quick_count": 0}
  )");
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->quick, "Hold");
  EXPECT_EQ(s->hotkey, " ctrl + alt + v ");
  EXPECT_EQ(s->keep_days, 3u);
  EXPECT_EQ(s->quick_count, 0u);
  EXPECT_EQ(s->window_pos, (WindowPos{-2147483648, 2147483647}));
  EXPECT_EQ(s->quick_pick, "sticky");  // missing: default
  EXPECT_EQ(s->rev, 74u);
}

TEST(SettingsFile, AnyFaultMakesTheWholeFileUnreadable) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const std::vector<std::string> hostile = {
      "",
      "   ",
      "not json",
      "[]",
      "\"text\"",
      "null",
      "{} x",
      "{}{}",
      R"({"keep_days": -1})",
      R"({"keep_days": 1.5})",
      R"({"keep_days": 1.0})",
      R"({"keep_days": 1e2})",
      R"({"keep_days": 4294967296})",
      R"({"keep_days": 18446744073709551616})",
      R"({"keep_days": 99999999999999999999999999999999})",
      R"({"keep_days": "7"})",
      R"({"rev": -3})",
      R"({"hotkey": null})",
      R"({"hotkey": 5})",
      R"({"quick": ["hold"]})",
      R"({"auto_paste": 1})",
      R"({"auto_paste": null})",
      R"({"window_pos": [1]})",
      R"({"window_pos": [1, 2, 3]})",
      R"({"window_pos": [1, 2.5]})",
      R"({"window_pos": ["1", 2]})",
      R"({"window_pos": [2147483648, 0]})",
      R"({"window_pos": [0, -2147483649]})",
      R"({"window_pos": {"x": 1, "y": 2}})",
      R"({"window_pos": 7})",
      R"({"quick": "hold", "quick": "off"})",
      R"({"extra": )" + deep + "}",
      "{\"hotkey\": \"Ctrl+\xff\"}",
      "{\"hotkey\": \"\xc0\xaf\"}",
      std::string("{\"hotkey\": \"a\0b\"}", 16),
  };
  for (const std::string& bytes : hostile) {
    EXPECT_FALSE(decode_settings(bytes)) << bytes.substr(0, 80);
  }
}

TEST(LoadSettings, FirstStartWritesTheDefaults) {
  TempFolder dir;
  const std::filesystem::path data = dir.path() / "not" / "there" / "yet";
  Settings s = load_settings(data, t0);
  Settings expected;
  expected.rev = 74;
  EXPECT_EQ(s, expected);
  EXPECT_EQ(read_bytes(settings_path(data)), defaults_file);
}

// The defaults a damaged file is replaced by: the longest keep period, so that the
// damage cannot make history items expire that the user meant to keep.
Settings defaults_after_damage() {
  Settings s;
  s.keep_days = 30;
  s.rev = 74;
  return s;
}

TEST(LoadSettings, ADamagedFileIsKeptAsideAndReplacedByDefaultsThatKeepHistoryLongest) {
  const std::string damaged[] = {
      R"({"hotkey": "Ctrl+Alt+H", "keep_days": 30, "window_pos": [10, 20], "rev": 74,})",
      R"({"keep_days": -7, "quick": "off", "rev": 74})",
  };
  for (const std::string& bytes : damaged) {
    TempFolder dir;
    LogCapture log;
    write_bytes(settings_path(dir.path()), bytes);
    Settings s = load_settings(dir.path(), t0);
    EXPECT_EQ(s, defaults_after_damage());
    EXPECT_EQ(read_bytes(settings_path(dir.path())), encode_settings(defaults_after_damage()));
    const auto kept = dir.path() / "settings.json.damaged-20231114T2213";
    EXPECT_EQ(read_bytes(kept), bytes);
    EXPECT_EQ(log.lines, std::vector<std::string>{"clip: " + settings_path(dir.path()).string() +
                                                  " could not be read; using the default settings, keeping "
                                                  "history for 30 days; the damaged file is kept as " +
                                                  kept.string() + "\n"});
  }
}

TEST(LoadSettings, ADamagedFileThatCannotBeKeptAsideIsNotWrittenOver) {
#if !defined(_WIN32)
  TempFolder dir;
  LogCapture log;
  const std::string bytes = R"({"keep_days": 30,})";
  write_bytes(settings_path(dir.path()), bytes);
  std::filesystem::permissions(dir.path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(dir.path().c_str(), W_OK) == 0) GTEST_SKIP() << "running as a user the folder cannot stop";
  int writes = 0;
  Settings s = load_settings(dir.path(), t0, [&](const std::filesystem::path&, std::string_view) -> Status {
    ++writes;
    return {};
  });
  EXPECT_EQ(s.keep_days, 30u);
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(read_bytes(settings_path(dir.path())), bytes);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("it is left as it is"), std::string::npos) << log.lines[0];
#endif
}

#if !defined(_WIN32)
TEST(LoadSettings, SomethingOtherThanAFileIsNotReadFrom) {
  // A pipe nobody writes to: opening it would block the start for good. It is not read;
  // it is kept aside and the defaults are written in its place.
  TempFolder dir;
  LogCapture log;
  ASSERT_EQ(::mkfifo(settings_path(dir.path()).c_str(), 0600), 0);
  Settings s = load_settings(dir.path(), t0);
  EXPECT_EQ(s, defaults_after_damage());
  EXPECT_EQ(read_bytes(settings_path(dir.path())), encode_settings(defaults_after_damage()));
  EXPECT_EQ(log.lines.size(), 1u);
}
#endif

// A link in place of settings.json is not followed: the defaults are used, the link and
// what it names stay as they are, and no save writes through or over it.
TEST(LoadSettings, ALinkIsNeitherFollowedNorReplaced) {
  TempFolder dir;
  TempFolder elsewhere;
  LogCapture log;
  const auto theirs = elsewhere.path() / "theirs.json";
  const std::string their_bytes = R"({"hotkey": "Ctrl+Alt+K", "keep_days": 7})";
  write_bytes(theirs, their_bytes);
  const auto path = settings_path(dir.path());
  std::error_code ec;
  std::filesystem::create_symlink(theirs, path, ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  SettingsLoad load = load_settings_file(dir.path(), t0, write_atomically, DataFileAccess{});
  EXPECT_EQ(load.stored, defaults_after_damage());
  EXPECT_TRUE(load.left_unread);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "clip: " + path.string() +
                " is a symbolic link, which is not followed; using the default settings, keeping "
                "history for 30 days; the link is left as it is and no save replaces it\n");

  SettingsStore store(path, load.stored);
  SystemClock clock;
  store.leave_unread(DataFileAccess{}, clock);
  EXPECT_FALSE(store.replace(load.stored));
  ASSERT_TRUE(store.save_failure());
  EXPECT_EQ(std::filesystem::read_symlink(path), theirs);
  EXPECT_EQ(read_bytes(theirs), their_bytes);
}

TEST(LoadSettings, LeftoversOfAKilledSaveAreRemovedAndAMissingFileIsNotDamaged) {
  TempFolder dir;
  LogCapture log;
  write_bytes(dir.path() / "settings.json.part", "{");
  write_bytes(dir.path() / "settings.json.part-77-3", "{");
  Settings s = load_settings(dir.path(), t0);
  EXPECT_EQ(s.keep_days, 1u);
  EXPECT_TRUE(log.lines.empty());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "settings.json");
}

TEST(LoadSettings, MigratesOnceToRevision74) {
  struct Case {
    const char* file;
    const char* window_at;
    const char* quick_pick;
    bool rewritten;
  };
  const Case cases[] = {
      {R"({"window_at": "center"})", "last", "sticky", true},
      {R"({"window_at": "center", "rev": 73})", "last", "sticky", true},
      {R"({"window_at": "center", "rev": 74})", "center", "sticky", false},
      {R"({"quick_pick": "release", "rev": 10})", "last", "sticky", true},
      {R"({"quick_pick": "click", "rev": 0})", "last", "sticky", true},
      {R"({"quick_pick": "release", "rev": 74})", "last", "release", false},
      {R"({"quick_pick": "release", "window_at": "mouse", "rev": 4000000000})", "mouse", "release", false},
      {R"({"window_at": "mouse", "quick_pick": "Release"})", "mouse", "Release", true},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    write_bytes(settings_path(dir.path()), c.file);
    Settings s = load_settings(dir.path(), t0);
    EXPECT_EQ(s.window_at, c.window_at) << c.file;
    EXPECT_EQ(s.quick_pick, c.quick_pick) << c.file;
    const std::string on_disk = read_bytes(settings_path(dir.path()));
    if (c.rewritten) {
      EXPECT_EQ(s.rev, 74u) << c.file;
      EXPECT_EQ(on_disk, encode_settings(s)) << c.file;
    } else {
      EXPECT_EQ(on_disk, c.file);
    }
  }
}

TEST(LoadSettings, AFailedMigrationWriteIsIgnoredSilently) {
  TempFolder dir;
  LogCapture log;
  int writes = 0;
  Settings s = load_settings(dir.path(), t0, [&](const std::filesystem::path&, std::string_view) -> Status {
    ++writes;
    return Error{"disk full"};
  });
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(s.rev, 74u);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(std::filesystem::exists(settings_path(dir.path())));
}

TEST(Normalise, ReplacesWhatIsNotAllowedFieldByField) {
  Settings odd;
  odd.hotkey = "Ctrl+V";
  odd.keep_days = 2;
  odd.quick = "Hold";
  odd.quick_pick = "Release";
  odd.quick_hold_ms = 300;
  odd.quick_at = "mouse";
  odd.quick_count = 4;
  odd.quick_close = "left";
  odd.window_at = "Center";
  odd.auto_paste = true;
  odd.window_pos = WindowPos{-5, 7};
  odd.rev = 99;
  Settings expected;
  expected.auto_paste = true;
  expected.window_pos = WindowPos{-5, 7};
  expected.rev = 99;
  EXPECT_EQ(normalise(odd), expected);

  Settings fine;
  fine.hotkey = "Alt+V";
  fine.keep_days = 30;
  fine.quick = "off";
  fine.quick_pick = "release";
  fine.quick_hold_ms = 650;
  fine.quick_count = 8;
  fine.quick_close = "right";
  fine.window_at = "center";
  EXPECT_EQ(normalise(fine), fine);

  Settings click;
  click.quick_pick = "click";
  EXPECT_EQ(normalise(click).quick_pick, "sticky");
}

TEST(Normalise, HotkeyIsCanonicalAndMovesOffCtrlShiftVInChordMode) {
  struct Case {
    const char* hotkey;
    const char* quick;
    const char* effective;
  };
  const Case cases[] = {
      {"ctrl + alt + v", "hold", "Ctrl+Alt+V"},
      {"Ctrl+V", "hold", "CmdOrCtrl+Shift+V"},
      {"", "hold", "CmdOrCtrl+Shift+V"},
      {"CmdOrCtrl+Shift+V", "chord", "CmdOrCtrl+Alt+V"},
      {"commandorcontrol + shift + v", "chord", "CmdOrCtrl+Alt+V"},
      {"Ctrl+V", "chord", "CmdOrCtrl+Alt+V"},  // refused, so the default, so moved
      {"Ctrl+Shift+V", "chord", "Ctrl+Shift+V"},
      {"CmdOrCtrl+Shift+V", "Chord", "CmdOrCtrl+Shift+V"},
  };
  for (const Case& c : cases) {
    Settings s;
    s.hotkey = c.hotkey;
    s.quick = c.quick;
    EXPECT_EQ(normalise(s).hotkey, c.effective) << c.hotkey << " / " << c.quick;
  }
}

TEST(SettingsStore, SaveFailureIsLoggedAndTheChangeStaysInMemory) {
  TempFolder dir;
  LogCapture log;
  SettingsStore store(settings_path(dir.path()), Settings{},
                      [](const std::filesystem::path&, std::string_view) -> Status {
                        return Error{"read-only file system"};
                      });
  Settings next;
  next.keep_days = 7;
  EXPECT_FALSE(store.replace(next));
  EXPECT_EQ(store.stored().keep_days, 7u);
  EXPECT_EQ(log.lines, std::vector<std::string>{"clip: could not save settings: read-only file system\n"});
  ASSERT_TRUE(store.save_failure());
  EXPECT_EQ(store.save_failure()->message, "read-only file system");
}

TEST(SettingsStore, TheWindowPositionInMemoryIsNeverUndoneByASave) {
  TempFolder dir;
  SettingsStore store(settings_path(dir.path()), Settings{});
  Settings next = store.stored();  // taken before the window moved
  store.set_window_pos({100, -20});
  next.auto_paste = true;
  ASSERT_TRUE(store.replace(next));
  EXPECT_EQ(store.stored().window_pos, (WindowPos{100, -20}));
  EXPECT_TRUE(store.stored().auto_paste);
  Result<Settings> on_disk = decode_settings(read_bytes(store.path()));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, store.stored());
}

TEST(SaveSettings, AppliesTheEffectiveKeepPeriodAndSavesTheHistory) {
  TempFolder dir;
  SettingsStore store(settings_path(dir.path()), Settings{});
  Guarded<History> history(std::uint32_t{1});
  HistoryFile history_file(dir.path() / "history.json");

  Settings next;
  next.keep_days = 30;
  save_settings(store, next, history, history_file);
  EXPECT_EQ(history.with([](History& h) { return h.keep_ms(); }), 30 * ms_per_day);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "history.json"));

  next.keep_days = 3;  // not allowed: kept as stored, 1 day applied
  save_settings(store, next, history, history_file);
  EXPECT_EQ(store.stored().keep_days, 3u);
  EXPECT_EQ(history.with([](History& h) { return h.keep_ms(); }), 1 * ms_per_day);
}

}  // namespace
}  // namespace larkspan
