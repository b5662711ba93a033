// The row search with a fuzzed query. The input is a text and a query split at the first
// NUL byte; the fast matcher must agree with its definition (the lowered text contains the
// lowered query), and the rows of a history holding the text must follow the search's
// definition: that, or every word of the query in the text with accents ignored.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "larkspan/content.h"
#include "larkspan/store.h"
#include "larkspan/unicode.h"

using namespace larkspan;

namespace {

// The code point at text[i] of valid UTF-8, and its length.
std::size_t decode(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(text[i]);
  const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  cp = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return n;
}

// The slow definition of a match, with whole copies of the folded texts.
bool matches_by_definition(std::string_view text, std::string_view query) {
  query = trim(query);
  if (to_lower(text).find(to_lower(query)) != std::string::npos) return true;
  const std::string folded_text = fold_for_search(text);
  const std::string folded = fold_for_search(query);
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i < folded.size();) {
    char32_t cp = 0;
    const std::size_t n = decode(folded, i, cp);
    if (is_white_space(cp)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.append(folded, i, n);
    }
    i += n;
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return false;
  for (const std::string& w : words)
    if (folded_text.find(w) == std::string::npos) return false;
  return true;
}

}  // namespace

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
  // A query comes from the page as JSON text: valid UTF-8, like the store.
  const std::string asked = to_valid_utf8(query);
  auto rows = list_rows(history, asked, 2'000);
  for (const auto& row : rows) {
    fuzz::check(row.contains("preview") && row["preview"].is_string(), "row has a preview");
  }
  const bool first_listed = !rows.empty() && rows.front()["id"] == 1;
  fuzz::check(first_listed == matches_by_definition(kept, asked),
              "the text's row is listed exactly when it matches the trimmed query or all its words");
  return 0;
}
