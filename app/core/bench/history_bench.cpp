// Speed of the history operations that run with the history's lock held: adding to a
// full store, listing rows (with and without a query) over small and large items, and
// saving. The byte-scan benchmarks over the same texts are the floor the case-insensitive
// search is compared with, among them a worst case for the search (long "=" texts and
// queries that nearly match them everywhere).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "larkspan/content.h"
#include "larkspan/history_file.h"
#include "larkspan/store.h"

namespace larkspan {
namespace {

constexpr std::int64_t now = 1'700'000'000'000;

// Mixed text: mostly ASCII words with accented Latin, Cyrillic, Greek and CJK ones in
// between (about one word in four is non-ASCII). None of the words holds "exq".
std::string mixed_text(std::size_t bytes, std::uint32_t seed) {
  static const char* const words[] = {
      "the",    "quick",  "brown", "Fox",    "jumps", "over",  "lazy",  "dog",  "Clipboard", "history",
      "window", "search", "EVERY", "item",   "keeps", "text",  "exact", "next", "extra",     "query",
      "Grüße",  "naïve",  "café",  "Привет", "мир",   "Σοφία", "ΟΔΟΣ",  "東京", "日本語",    "Łódź"};
  std::mt19937 random(seed);
  std::string out;
  out.reserve(bytes + 16);
  while (out.size() < bytes) {
    out += words[random() % std::size(words)];
    out += (random() % 12 == 0) ? "\n" : " ";
  }
  // Cut on a character boundary.
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  out.resize(cut);
  return out;
}

// 1,000 captured and 500 pinned items (pins spread through the list).
History full_store(std::size_t text_bytes) {
  std::vector<Item> items;
  for (std::uint64_t i = 0; i < 1500; ++i) {
    const Kind kind = i % 3 == 1 ? Kind::Pinned : Kind::Captured;
    items.push_back(Item{1500 - i, mixed_text(text_bytes, static_cast<std::uint32_t>(i)), now, kind});
  }
  History h(30);
  h.restore(std::move(items), 1501);
  return h;
}

const History& small_store() {
  static const History h = full_store(200);
  return h;
}
const History& large_store() {
  static const History h = full_store(std::size_t{64} * 1024);
  return h;
}

// The worst case for a search that compares the query wherever its ends fit: 1,500
// items of 64 KB made of "=" lines, every one the same.
std::string equals_lines() {
  std::string line(63, '=');
  line += '\n';
  std::string text;
  while (text.size() < std::size_t{64} * 1024) text += line;
  return text;
}
const History& equals_store() {
  static const History h = [] {
    const std::string text = equals_lines();
    std::vector<Item> items;
    for (std::uint64_t i = 0; i < 1500; ++i)
      items.push_back(Item{1500 - i, text, now, i < 500 ? Kind::Pinned : Kind::Captured});
    History history(30);
    history.restore(std::move(items), 1501);
    return history;
  }();
  return h;
}
// A query that the texts hold nowhere, although its first and last bytes fit at almost
// every position and, at each line start, all of it but its last two bytes do: a long
// text pasted into the search field with one character changed.
std::string near_miss_query(std::size_t bytes) { return equals_lines().substr(0, bytes - 2) + "x="; }

void BM_AddToFullStore(benchmark::State& state) {
  History h = small_store();
  const std::string base = mixed_text(190, 99);
  std::uint64_t seq = 0;
  for (auto _ : state) {
    auto outcome = h.add(base + std::to_string(seq), seq, false, now);
    ++seq;
    benchmark::DoNotOptimize(outcome);
  }
  if (h.item_count() != 1500) state.SkipWithError("the store did not stay full");
}
BENCHMARK(BM_AddToFullStore);

void list(benchmark::State& state, const History& source, const char* query) {
  History h = source;
  std::size_t rows = 0;
  for (auto _ : state) {
    auto result = list_rows(h, query, now);
    rows = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = static_cast<double>(rows);
  std::size_t bytes = 0;
  for (const Item& i : h.items()) bytes += i.text.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ListSmallEmptyQuery(benchmark::State& state) { list(state, small_store(), ""); }
void BM_ListSmallQuery(benchmark::State& state) { list(state, small_store(), "EXQ"); }
// A query found in nearly every item: the rows themselves dominate.
void BM_ListSmallCommonQuery(benchmark::State& state) { list(state, small_store(), "THE"); }
void BM_ListLargeEmptyQuery(benchmark::State& state) { list(state, large_store(), ""); }
void BM_ListLargeQuery(benchmark::State& state) { list(state, large_store(), "EXQ"); }
// A non-ASCII query takes the general path of the matcher.
void BM_ListLargeCyrillicQuery(benchmark::State& state) { list(state, large_store(), "ПРЖ"); }
BENCHMARK(BM_ListSmallEmptyQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSmallQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListSmallCommonQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListLargeEmptyQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListLargeQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLargeCyrillicQuery)->Unit(benchmark::kMillisecond);
// Every word in any order, accents ignored: words found in nearly every item (the rows
// dominate), a query with one word no item holds, and words found only by folding.
void BM_ListLargeWordsCommon(benchmark::State& state) { list(state, large_store(), "lazy QUICK"); }
void BM_ListLargeWordsMissing(benchmark::State& state) { list(state, large_store(), "quick exq"); }
void BM_ListLargeAccentFolded(benchmark::State& state) { list(state, large_store(), "NAIVE cafe"); }
void BM_ListLargeAccentMissing(benchmark::State& state) { list(state, large_store(), "caf\u00E9x"); }
BENCHMARK(BM_ListLargeWordsCommon)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLargeWordsMissing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLargeAccentFolded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLargeAccentMissing)->Unit(benchmark::kMillisecond);

void BM_ListEqualsNearMiss(benchmark::State& state) {
  const std::string query = near_miss_query(static_cast<std::size_t>(state.range(0)));
  list(state, equals_store(), query.c_str());
}
BENCHMARK(BM_ListEqualsNearMiss)
    ->Arg(3)
    ->Arg(std::int64_t{2} * 1024)
    ->Arg(std::int64_t{20} * 1024)
    ->Unit(benchmark::kMillisecond);

// The same texts against queries of many different words, each nearly matching at every
// line: the words of the near-miss query above made distinct by one changed byte each,
// and one accented word that only the folded search could find.
std::string near_miss_words(std::size_t count, bool accented) {
  std::string query;
  for (std::size_t i = 0; i < count; ++i) {
    std::string word(62, '=');
    word[i % 62] = accented ? 'e' : 'x';
    query += word + (i + 1 == count && accented ? "\u00E9 " : " ");
  }
  return query;
}
void BM_ListEqualsNearMissWords(benchmark::State& state) {
  const std::string query = near_miss_words(static_cast<std::size_t>(state.range(0)), false);
  list(state, equals_store(), query.c_str());
}
void BM_ListEqualsNearMissAccented(benchmark::State& state) {
  const std::string query = near_miss_words(static_cast<std::size_t>(state.range(0)), true);
  list(state, equals_store(), query.c_str());
}
BENCHMARK(BM_ListEqualsNearMissWords)->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListEqualsNearMissAccented)->Arg(2)->Arg(32)->Unit(benchmark::kMillisecond);

// The floor: plain byte scans over the same texts, with no case folding and no rows.
void scan(benchmark::State& state, const History& h, bool memchr_only) {
  std::size_t bytes = 0;
  for (const Item& i : h.items()) bytes += i.text.size();
  for (auto _ : state) {
    std::size_t found = 0;
    for (const Item& i : h.items()) {
      if (memchr_only)
        // A search of the text's bytes, not of a C string: no terminator is wanted.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        found += std::memchr(i.text.data(), '\x01', i.text.size()) != nullptr;
      else
        found += std::search(i.text.begin(), i.text.end(), "exq", "exq" + 3) != i.text.end();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
void BM_FloorMemchrSmall(benchmark::State& state) { scan(state, small_store(), true); }
void BM_FloorSearchSmall(benchmark::State& state) { scan(state, small_store(), false); }
void BM_FloorMemchrLarge(benchmark::State& state) { scan(state, large_store(), true); }
void BM_FloorSearchLarge(benchmark::State& state) { scan(state, large_store(), false); }
void BM_FloorMemchrEquals(benchmark::State& state) { scan(state, equals_store(), true); }
void BM_FloorSearchEquals(benchmark::State& state) { scan(state, equals_store(), false); }
BENCHMARK(BM_FloorMemchrSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorSearchSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorMemchrLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSearchLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorMemchrEquals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSearchEquals)->Unit(benchmark::kMillisecond);

void BM_EncodeSmallStore(benchmark::State& state) {
  const Snapshot snapshot = small_store().snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(encode_history(snapshot));
}
BENCHMARK(BM_EncodeSmallStore)->Unit(benchmark::kMicrosecond);

// The whole save: copy under the lock, encode, write, flush to disk and rename.
void BM_SaveSmallStore(benchmark::State& state) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("larkspan-bench-" + std::to_string(std::random_device{}()));
  Guarded<History> history(small_store());
  HistoryFile file(folder / "history.json");
  for (auto _ : state)
    if (!file.save(history).ok()) state.SkipWithError("save failed");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_SaveSmallStore)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace larkspan
