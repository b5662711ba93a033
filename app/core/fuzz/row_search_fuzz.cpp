// The row search with a fuzzed query. The input is a text and a query split at the first
// NUL byte; the fast matcher must agree with the definition (the lowered text contains the
// lowered query), and the rows of a history holding the text must follow it.
#include "fuzz_check.h"
#include "larkspan/content.h"
#include "larkspan/store.h"
#include "larkspan/unicode.h"

using namespace larkspan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [text, query] = fuzz::split_pair(fuzz::as_text(data, size));
  const bool expected = to_lower(text).find(to_lower(query)) != std::string::npos;
  fuzz::check(LowerMatcher(query).matches(text) == expected, "matcher agrees with to_lower");

  // The store only ever holds valid UTF-8.
  const std::string kept = to_valid_utf8(text);
  History history(1);
  history.restore(
      {Item{1, kept, 1'000, Kind::Pinned}, Item{2, "Plain text for the second row", 1'000, Kind::Captured}},
      3);
  auto rows = list_rows(history, query, 2'000);
  for (const auto& row : rows) {
    fuzz::check(row.contains("preview") && row["preview"].is_string(), "row has a preview");
  }
  const bool first_listed = !rows.empty() && rows.front()["id"] == 1;
  fuzz::check(first_listed == LowerMatcher(trim(query)).matches(kept),
              "the text's row is listed exactly when it matches the trimmed query");
  return 0;
}
