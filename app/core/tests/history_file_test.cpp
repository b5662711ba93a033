#include "larkspan/history_file.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "history_fakes.h"
#include "larkspan/strict_json.h"

namespace larkspan {
namespace {

using core_testing::file_bytes;
using core_testing::LogCapture;
using core_testing::put_file;
using core_testing::ScratchFolder;

constexpr std::int64_t t0 = 1'700'000'000'000;

TEST(HistoryEncoding, CompactFixedOrderAndMinimalEscaping) {
  Snapshot s{
      {{7, "abc", t0, Kind::Captured},
       {3, std::string("q\"b\\n\nt\tc\x01\x1f\x7f d\u00E9\u4E2D\U0001F600") + '\0' + "z", -5, Kind::Pinned}},
      8};
  EXPECT_EQ(
      encode_history(s),
      "{\"version\":1,\"items\":[{\"id\":7,\"text\":\"abc\",\"at\":1700000000000,\"kind\":\"Captured\"},"
      "{\"id\":3,\"text\":\"q\\\"b\\\\n\\nt\\tc\\u0001\\u001f\x7f d\u00E9\u4E2D\U0001F600\\u0000z\","
      "\"at\":-5,\"kind\":\"Pinned\"}],\"next_id\":8}");
  EXPECT_EQ(encode_history(Snapshot{{}, 1}), "{\"version\":1,\"items\":[],\"next_id\":1}");
  // Broken bytes never reach the file.
  auto broken = encode_history(Snapshot{{{1, "a\xFF", 0, Kind::Captured}}, 2});
  EXPECT_TRUE(parse_strict_json(broken).ok());
  EXPECT_NE(broken.find("a\uFFFD"), std::string::npos);
}

TEST(HistoryEncoding, RoundTripsEveryByteOfTheText) {
  std::string text;
  for (int c = 1; c < 0x80; ++c) text.push_back(static_cast<char>(c));
  text += "\u00E9\u0416\u4E2D\U0001F600 \"\\\n";
  Snapshot s{{{std::numeric_limits<std::uint64_t>::max(), text, std::numeric_limits<std::int64_t>::min(),
               Kind::Pinned}},
             std::numeric_limits<std::uint64_t>::max()};
  auto back = decode_history(encode_history(s));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(back->items, s.items);
  EXPECT_EQ(back->next_id, s.next_id);
}

TEST(HistoryDecoding, StrictRules) {
  const std::string item = R"({"id":1,"text":"a","at":5,"kind":"Captured"})";
  auto file = [&](const std::string& items, const std::string& extra = "") {
    return "{\"version\":1,\"items\":[" + items + "],\"next_id\":2" + extra + "}";
  };
  struct Case {
    std::string bytes;
    bool readable;
  } cases[] = {
      {file(item), true},
      {" \n" + file(item) + "\r\n\t ", true},
      {file(item, ",\"note\":\"x\""), true},
      {R"({"version":7,"next_id":2,"items":[]})", true},
      {R"({"version":0,"items":[{"kind":"Pinned","at":-1,"text":"","id":0,"x":[1]}],"next_id":0})", true},
      {R"({"version":4294967295,"items":[],"next_id":1})", true},
      {file(item) + "x", false},
      {file(item) + "{}", false},
      {R"({"version":1,"items":[]})", false},
      {R"({"items":[],"next_id":1})", false},
      {R"({"version":1,"version":1,"items":[],"next_id":1})", false},
      {R"({"version":4294967296,"items":[],"next_id":1})", false},
      {R"({"version":-1,"items":[],"next_id":1})", false},
      {R"({"version":1.0,"items":[],"next_id":1})", false},
      {R"({"version":"1","items":[],"next_id":1})", false},
      {R"({"version":1,"items":{},"next_id":1})", false},
      {R"({"version":1,"items":[],"next_id":18446744073709551616})", false},
      {R"({"version":1,"items":[],"next_id":-1})", false},
      {R"({"version":1,"items":[],"next_id":1e3})", false},
      {file(R"({"id":1,"text":"a","at":5,"kind":"Other"})"), false},
      {file(R"({"id":1,"text":"a","at":5,"kind":"captured"})"), false},
      {file(R"({"id":1,"text":"a","at":5})"), false},
      {file(R"({"id":1,"id":2,"text":"a","at":5,"kind":"Pinned"})"), false},
      {file(R"({"id":-1,"text":"a","at":5,"kind":"Pinned"})"), false},
      {file(R"({"id":1,"text":7,"at":5,"kind":"Pinned"})"), false},
      {file(R"({"id":1,"text":"a","at":9223372036854775808,"kind":"Pinned"})"), false},
      {file(R"({"id":1,"text":"a","at":9223372036854775807,"kind":"Pinned"})"), true},
      {file(R"({"id":1,"text":"a","at":-9223372036854775809,"kind":"Pinned"})"), false},
      {file(R"({"id":1,"text":"a","at":1.5,"kind":"Pinned"})"), false},
      {file(item + ",null"), false},
      {file("\"a\xFF\""), false},
      {"{\"version\":1,\"items\":[{\"id\":1,\"text\":\"\xC3\",\"at\":5,\"kind\":\"Pinned\"}],\"next_id\":2}",
       false},
      {"[]", false},
      {"", false},
      {std::string(100000, '[') + std::string(100000, ']'), false},
      {"\xEF\xBB\xBF" + file(item), true},  // a byte-order mark from an editor is tolerated
  };
  for (const Case& c : cases) EXPECT_EQ(decode_history(c.bytes).ok(), c.readable) << c.bytes.substr(0, 200);
}

struct LoadFixture : ::testing::Test {
  ScratchFolder folder;
  std::filesystem::path path = folder.path() / "history.json";
  LogCapture log;
  History h{30};

  void load(std::string_view bytes, std::int64_t now = t0) {
    put_file(path, bytes);
    load_history(path, h, now);
  }
};

TEST_F(LoadFixture, MissingFileIsSilent) {
  load_history(path, h, t0);
  // Neither is a path whose metadata cannot be read (a file where a folder should be).
  put_file(folder.path() / "plain", "x");
  load_history(folder.path() / "plain" / "history.json", h, t0);
  EXPECT_EQ(h.item_count(), 0u);
  EXPECT_EQ(h.next_id(), 1u);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LoadFixture, DamagedFileIsKeptAsideBeforeAnySaveAndNamedInTheLine) {
  // 2023-11-14T22:13:20Z: the kept copies carry that minute; a second damage in the same
  // minute never replaces the first copy.
  const std::string damaged[] = {
      "{\"version\":1,\"items\":[{\"id\":1,\"text\":\"pinned\",\"at\":5,\"kind\":\"Pinned\"},],\"next_id\":"
      "2}",
      "{\"version\":1,\"items\":[{\"id\":1,\"text\":\"a\",\"at\":5,\"kind\":\"Other\"}],\"next_id\":2}",
      std::string("\xFF\xFE garbage"), std::string(200000, '[')};
  const std::filesystem::path copies[] = {folder.path() / "history.json.damaged-20231114T2213",
                                          folder.path() / "history.json.damaged-20231114T2213-2",
                                          folder.path() / "history.json.damaged-20231114T2213-3",
                                          folder.path() / "history.json.damaged-20231114T2213-4"};
  for (std::size_t i = 0; i < std::size(damaged); ++i) {
    History fresh(30);
    put_file(path, damaged[i]);
    load_history(path, fresh, t0);
    EXPECT_EQ(fresh.item_count(), 0u);
    EXPECT_EQ(fresh.next_id(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(file_bytes(copies[i]), damaged[i]);
    // The first save writes a new file and leaves the kept copy alone.
    Guarded<History> guarded(std::move(fresh));
    EXPECT_TRUE(HistoryFile(path).save(guarded));
    EXPECT_EQ(file_bytes(copies[i]), damaged[i]);
  }
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "clip: " + path.string() +
                          " could not be read; starting empty; the damaged file is kept as " +
                          copies[0].string() + "\n");
  EXPECT_EQ(lines[3], "clip: " + path.string() +
                          " could not be read; starting empty; the damaged file is kept as " +
                          copies[3].string() + "\n");
}

TEST_F(LoadFixture, LeftoversOfAKilledSaveAreRemovedAtStart) {
  put_file(folder.path() / "history.json.part", "half");
  put_file(folder.path() / "history.json.part-123-0", "half");
  put_file(folder.path() / "settings.json.part-123-1", "not ours");
  put_file(path, encode_history(Snapshot{{{1, "a", t0, Kind::Pinned}}, 2}));
  load_history(path, h, t0);
  EXPECT_EQ(h.item_count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "history.json.part"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "history.json.part-123-0"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "settings.json.part-123-1"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LoadFixture, UnreadablePathIsReportedAndKeptAside) {
  std::filesystem::create_directories(path);  // a folder where the file should be
  load_history(path, h, t0);
  EXPECT_EQ(h.item_count(), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "history.json.damaged-20231114T2213"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("clip: " + path.string() + " could not be read; starting empty; "));
}

#if !defined(_WIN32)
TEST_F(LoadFixture, SomethingOtherThanAFileIsNotReadFrom) {
  // A link to a device that never ends: refused without reading.
  std::filesystem::create_symlink("/dev/zero", path);
  load_history(path, h, t0);
  EXPECT_EQ(h.item_count(), 0u);
  EXPECT_EQ(log.lines().size(), 1u);
}
#endif

TEST_F(LoadFixture, RepairsIdsExpiresTrimsAndCountsWhatWentAway) {
  std::string items;
  auto add = [&](std::uint64_t id, std::int64_t at, const char* kind) {
    if (!items.empty()) items += ",";
    items += "{\"id\":" + std::to_string(id) + ",\"text\":\"t" + std::to_string(id) +
             "\",\"at\":" + std::to_string(at) + ",\"kind\":\"" + kind + "\"}";
  };
  add(5, t0, "Captured");
  add(5, t0, "Pinned");                                                   // repeated id: dropped
  add(9, t0 - 40 * ms_per_day, "Captured");                               // 40 days old, keep 30: dropped
  add(8, t0 - 400 * ms_per_day, "Pinned");                                // pins never expire
  for (std::uint64_t id = 100; id < 1100; ++id) add(id, t0, "Captured");  // one too many
  load("{\"version\":2,\"items\":[" + items + "],\"next_id\":3}");
  EXPECT_EQ(h.item_count(), 1001u);
  EXPECT_EQ(h.items()[0], (Item{5, "t5", t0, Kind::Captured}));
  EXPECT_EQ(h.items()[1].id, 8u);
  EXPECT_FALSE(h.text_of(1099));
  EXPECT_EQ(h.next_id(), 1100u);  // above the largest id, not the file's 3
  // The one dropped by the count limit is not said to have aged out, and the whole file
  // is kept first.
  const auto copy = folder.path() / "history.json.over-caps-20231114T2213";
  EXPECT_EQ(
      log.lines(),
      (std::vector<std::string>{
          "clip: " + path.string() +
              " holds 1004 items, more than the count limits keep (1000 captured, 500 pinned): 1 item(s) "
              "are dropped; the full file is kept as " +
              copy.string() + "\n",
          "clip: 2 item(s) aged out while the app was closed\n"}));
  EXPECT_EQ(file_bytes(copy), file_bytes(path));
}

// A file no save of this program can produce is not read into memory at all: it is
// moved aside whole and the start goes on empty.
TEST_F(LoadFixture, AFileLargerThanAnyHistoryIsKeptAsideUnread) {
  put_file(path, "{");
  std::filesystem::resize_file(path, max_history_file_bytes + 1);  // sparse: no disk used
  load_history(path, h, t0);
  EXPECT_EQ(h.item_count(), 0u);
  const auto kept = folder.path() / "history.json.over-caps-20231114T2213";
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(kept), max_history_file_bytes + 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "clip: " + path.string() + " holds " + std::to_string(max_history_file_bytes + 1) +
                " bytes, more than the " + std::to_string(max_history_file_bytes) +
                " of the largest history the limits keep; starting empty; it is kept unread as " +
                kept.string() + "\n");
}

TEST(HistoryFileBound, TheWorstItemFitsItsShareOfTheBound) {
  // Every byte a control character, the largest id and the longest time.
  const Item worst{std::numeric_limits<std::uint64_t>::max(), std::string(default_max_bytes, '\x01'),
                   std::numeric_limits<std::int64_t>::min(), Kind::Captured};
  const std::size_t envelope = encode_history(Snapshot{{}, std::numeric_limits<std::uint64_t>::max()}).size();
  const std::size_t one = encode_history(Snapshot{{worst}, std::numeric_limits<std::uint64_t>::max()}).size();
  EXPECT_LE(one - envelope + 1, (max_history_file_bytes - 128) / (captured_cap + pinned_cap));
  EXPECT_LE(envelope, 128u);
}

TEST_F(LoadFixture, NextIdRules) {
  load(R"({"version":1,"items":[],"next_id":0})");
  EXPECT_EQ(h.next_id(), 1u);
  History a(30);
  put_file(path, R"({"version":1,"items":[{"id":2,"text":"x","at":0,"kind":"Pinned"}],"next_id":50})");
  load_history(path, a, t0);
  EXPECT_EQ(a.next_id(), 50u);
  History b(30);
  put_file(
      path,
      R"({"version":1,"items":[{"id":18446744073709551615,"text":"x","at":0,"kind":"Pinned"}],"next_id":1})");
  load_history(path, b, t0);
  EXPECT_EQ(b.next_id(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(LoadFixture, AHundredMegabyteFileDoesNotStopTheStart) {
  // One huge string that is never closed: unreadable, and the start goes on.
  std::string bytes = "{\"version\":1,\"items\":[{\"id\":1,\"text\":\"";
  bytes.append(100u << 20, 'a');
  load(bytes);
  EXPECT_EQ(h.item_count(), 0u);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(HistoryFileSave, WritesTheFileAndKeepsItWhenAWriteFails) {
  ScratchFolder folder;
  LogCapture log;
  const auto path = folder.path() / "data" / "history.json";
  Guarded<History> history(1);
  history.with([](History& h) { h.add("q\"uote \\ line\n\u4E2D", 1, false, t0); });
  HistoryFile file(path);
  ASSERT_TRUE(file.save(history).ok());
  const std::string first = file_bytes(path);
  EXPECT_EQ(
      first,
      "{\"version\":1,\"items\":[{\"id\":1,\"text\":\"q\\\"uote \\\\ line\\n\u4E2D\",\"at\":1700000000000,"
      "\"kind\":\"Captured\"}],\"next_id\":2}");

  // A restart reads it back byte for byte.
  History again(1);
  load_history(path, again, t0);
  EXPECT_EQ(again.items(), history.copy().items());

  history.with([](History& h) { h.add("second", 2, false, t0); });
  file.set_writer([](const std::filesystem::path&, std::string_view) -> Status {
    return Error{"No space left on device"};
  });
  EXPECT_FALSE(file.save(history).ok());
  EXPECT_EQ(file_bytes(path), first);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"clip: could not save history: No space left on device\n"});
}

TEST(HistoryFileSave, ReadOnlyFolderLeavesTheOldFile) {
  ScratchFolder folder;
  LogCapture log;
  const auto path = folder.path() / "history.json";
  Guarded<History> history(1);
  HistoryFile file(path);
  ASSERT_TRUE(file.save(history).ok());
  history.with([](History& h) { h.add("x", 1, false, t0); });
  std::filesystem::permissions(folder.path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (write_atomically(folder.path() / "probe.json", "{}").ok())
    GTEST_SKIP() << "this system lets the folder be written anyway (root, or no such permission)";
  EXPECT_FALSE(file.save(history).ok());
  EXPECT_EQ(file_bytes(path), "{\"version\":1,\"items\":[],\"next_id\":1}");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("clip: could not save history: ", 0), 0u);
}

TEST(HistoryFileSave, SavesNeverOverlapAndTheLastHoldsTheLatestState) {
  ScratchFolder folder;
  const auto path = folder.path() / "history.json";
  Guarded<History> history(1);
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  HistoryFile file(path, [&](const std::filesystem::path& p, std::string_view bytes) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::yield();
    Status s = write_atomically(p, bytes);
    inside.fetch_sub(1);
    return s;
  });
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        history.with([&](History& h) {
          h.add("t" + std::to_string(t) + "-" + std::to_string(i), t * 100 + i + 1, false, t0);
        });
        (void)file.save(history);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlapped);
  History back(1);
  load_history(path, back, t0);
  EXPECT_EQ(back.items(), history.copy().items());
}

// A history file another program holds open without sharing (as on Windows): it can be
// neither read, moved aside nor replaced until it is let go.
struct HeldFile : ::testing::Test {
  ScratchFolder folder;
  std::filesystem::path path = folder.path() / "history.json";
  std::filesystem::path pending = pending_history_path(path);
  LogCapture log;
  bool held = true;
  core_testing::ManualClock clock{t0};
  const std::string pins = R"({"version":1,"items":[{"id":1,"text":"pin one","at":5,"kind":"Pinned"},)"
                           R"({"id":2,"text":"pin two","at":6,"kind":"Pinned"}],"next_id":3})";

  static Error busy() {
    return Error{"The process cannot access the file because it is being used by another process."};
  }
  DataFileAccess access() {
    return {.read = [this](const std::filesystem::path& p) -> Result<std::optional<std::string>> {
              if (held && p == path) return busy();
              return read_data_file(p);
            },
            .keep_aside = [this](const std::filesystem::path& p,
                                 std::int64_t now) -> Result<std::filesystem::path> {
              if (held && p == path) return busy();
              return keep_damaged_file(p, now);
            }};
  }
  FileWriter writer() {
    return [this](const std::filesystem::path& p, std::string_view bytes) -> Status {
      if (held && p == path) return Error{"cannot replace: " + busy().message};
      return write_atomically(p, bytes);
    };
  }
  // A start on the folder as it is: the store and its file.
  struct Started {
    Guarded<History> history{30};
    std::unique_ptr<HistoryFile> file;
  };
  std::unique_ptr<Started> start() {
    auto s = std::make_unique<Started>();
    HistoryLoad load = s->history.with([&](History& h) { return load_history(path, h, t0, access()); });
    s->file = std::make_unique<HistoryFile>(path, writer(), load, access(), clock);
    return s;
  }
  static std::vector<std::string> texts(Guarded<History>& history) {
    std::vector<std::string> out;
    const History copy = history.copy();
    for (const Item& item : copy.items()) out.push_back(std::string(item.text));
    return out;
  }
};

TEST_F(HeldFile, IsNeverSavedOverAndItsItemsJoinOnceItCanBeRead) {
  put_file(path, pins);
  auto s = start();
  EXPECT_EQ(s->history.copy().item_count(), 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(" could not be read; starting empty; it could not be kept aside ("),
            std::string::npos)
      << log.lines()[0];

  // Still held at the first save: the copy goes to the pending file, the pins stay.
  s->history.with([](History& h) { h.add("copied while held", 1, false, t0); });
  ASSERT_TRUE(s->file->save(s->history));
  EXPECT_EQ(file_bytes(path), pins);
  EXPECT_NE(file_bytes(pending).find("copied while held"), std::string::npos);
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].find("the history is saved as " + pending.string()), std::string::npos)
      << log.lines()[1];
  // Said once, however many saves follow.
  ASSERT_TRUE(s->file->save(s->history));
  EXPECT_EQ(log.lines().size(), 2u);

  // Let go: the next save reads it, keeps both, and the pending file has served.
  held = false;
  s->history.with([](History& h) { h.add("copied after", 2, false, t0); });
  ASSERT_TRUE(s->file->save(s->history));
  EXPECT_EQ(texts(s->history),
            (std::vector<std::string>{"copied after", "copied while held", "pin one", "pin two"}));
  EXPECT_FALSE(std::filesystem::exists(pending));
  History back(30);
  load_history(path, back, t0);
  EXPECT_EQ(back.items(), s->history.copy().items());
  // The session's items kept their ids (the windows may show them); the file's got new ones.
  const auto items = back.items();
  EXPECT_EQ(items[0].id, 2u);
  EXPECT_EQ(items[1].id, 1u);
  EXPECT_GT(items[2].id, 2u);
  EXPECT_NE(items[2].id, items[3].id);
  EXPECT_EQ(items[2].kind, Kind::Pinned);
}

TEST_F(HeldFile, AProgramEndedWhileHeldFindsThePendingItemsAtTheNextStart) {
  put_file(path, pins);
  {
    auto s = start();
    s->history.with([](History& h) { h.add("copied while held", 1, false, t0); });
    ASSERT_TRUE(s->file->save(s->history));
  }
  // Still held at the next start: the pending items are the history, saved to the same place.
  {
    auto s = start();
    EXPECT_EQ(texts(s->history), std::vector<std::string>{"copied while held"});
    s->history.with([](History& h) { h.add("second run", 2, false, t0); });
    ASSERT_TRUE(s->file->save(s->history));
    EXPECT_EQ(file_bytes(path), pins);
  }
  // Let go before the third start: both join, and the first save removes the pending file.
  held = false;
  auto s = start();
  EXPECT_EQ(texts(s->history),
            (std::vector<std::string>{"second run", "copied while held", "pin one", "pin two"}));
  EXPECT_TRUE(std::filesystem::exists(pending));
  ASSERT_TRUE(s->file->save(s->history));
  EXPECT_FALSE(std::filesystem::exists(pending));
  History back(30);
  load_history(path, back, t0);
  EXPECT_EQ(back.items(), s->history.copy().items());
}

TEST_F(HeldFile, ADamagedFileLetGoIsKeptAsideAtTheNextSave) {
  const std::string damaged =
      R"({"version":1,"items":[{"id":1,"text":"pinned","at":5,"kind":"Pinned"},],"next_id":2})";
  put_file(path, damaged);
  auto s = start();
  held = false;
  s->history.with([](History& h) { h.add("new", 1, false, t0); });
  ASSERT_TRUE(s->file->save(s->history));
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().filename().string().starts_with("history.json.damaged-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(file_bytes(copies[0]), damaged);
  EXPECT_NE(file_bytes(path).find("\"new\""), std::string::npos);
  EXPECT_NE(log.lines().back().find("the damaged file is kept as " + copies[0].string()), std::string::npos)
      << log.lines().back();
}

// Faults that are not "no file there" with the real file system, as any user (root
// too): the file is kept aside with a line, never taken for missing and replaced.
TEST_F(LoadFixture, AFileThatIsThereButCannotBeReadIsNeverTakenForMissing) {
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: this system cannot make that fault
  } cases[] = {
      {"a folder", [&] { return std::filesystem::create_directories(path / "inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    const std::size_t before = log.lines().size();
    if (!c.make()) continue;
    const HistoryLoad result = load_history(path, h, t0);
    EXPECT_FALSE(result.left_unread);
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_NE(log.lines().back().find("could not be read; starting empty; the damaged file is kept as "),
              std::string::npos)
        << log.lines().back();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  }
}

// A link in place of history.json is never followed, whatever it names: nothing is read
// through it, nothing is written through or over it, and the saves go to the pending
// file meanwhile.
TEST_F(LoadFixture, ALinkIsNeitherFollowedNorReplaced) {
  ScratchFolder elsewhere;
  const auto theirs = elsewhere.path() / "other.json";
  const std::string their_bytes =
      encode_history(Snapshot{{{1, "not from this folder", t0, Kind::Pinned}}, 2});
  put_file(theirs, their_bytes);
  const std::filesystem::path targets[] = {theirs, path, elsewhere.path() / "missing.json"};
  for (const auto& target : targets) {
    SCOPED_TRACE(target.string());
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    std::error_code ec;
    std::filesystem::create_symlink(target, path, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const std::size_t before = log.lines().size();
    Guarded<History> history(30);
    const HistoryLoad load = history.with([&](History& fresh) { return load_history(path, fresh, t0); });
    EXPECT_EQ(history.copy().item_count(), 0u);
    EXPECT_TRUE(load.left_unread);
    ASSERT_EQ(log.lines().size(), before + 1);
    EXPECT_EQ(log.lines().back(),
              "clip: " + path.string() +
                  " is a symbolic link, which is not followed; starting empty; the link is "
                  "left as it is and no save replaces it\n");

    core_testing::ManualClock clock{t0};
    HistoryFile file(path, write_atomically, load, DataFileAccess{}, clock);
    history.with([](History& h) { h.add("mine", 1, false, t0); });
    ASSERT_TRUE(file.save(history).ok());
    EXPECT_EQ(std::filesystem::read_symlink(path), target);
    EXPECT_EQ(file_bytes(theirs), their_bytes);
    EXPECT_NE(file_bytes(pending_history_path(path)).find("\"mine\""), std::string::npos);
  }
}

TEST(HistoryFileSave, TheLatestFailureIsHeldUntilASaveSucceeds) {
  ScratchFolder folder;
  LogCapture log;
  Guarded<History> history(1);
  HistoryFile file(folder.path() / "history.json");
  EXPECT_FALSE(file.save_failure());
  file.set_writer([](const std::filesystem::path&, std::string_view) -> Status {
    return Error{"cannot write: No space left on device", Fault::DiskFull};
  });
  EXPECT_FALSE(file.save(history).ok());
  ASSERT_TRUE(file.save_failure());
  EXPECT_EQ(file.save_failure()->fault, Fault::DiskFull);
  file.set_writer(write_atomically);
  EXPECT_TRUE(file.save(history).ok());
  EXPECT_FALSE(file.save_failure());
}

}  // namespace
}  // namespace larkspan
