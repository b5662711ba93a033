#pragma once
// The few Unicode operations the core needs, without a Unicode library: the White_Space
// property, trimming, the full default lower-case mapping (with the final-sigma rule),
// case-insensitive substring search and UTF-8 validation. The property and case data are
// tables generated at build time from the Unicode Character Database.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspan {

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

// The text without leading and trailing White_Space characters. Invalid UTF-8 bytes
// are not white space and stop the trimming.
std::string_view trim(std::string_view text);

// ISO 8859-1 bytes (X11's STRING type, text/plain;charset=iso-8859-1) as UTF-8: each
// byte is the code point of the same number.
std::string latin1_to_utf8(std::string_view bytes);

// Full default lower-case mapping of UTF-8 text (SpecialCasing's unconditional rows,
// U+0130 included, and the context-dependent final sigma). Invalid bytes are kept as
// they are.
std::string to_lower(std::string_view text);

// Case-insensitive substring search: whether to_lower(text) contains to_lower(query).
// Built once per query; matching allocates nothing and builds no lowered copy of the
// text. A query of plain ASCII is searched for in the raw bytes, eight at a time and
// folding ASCII case on the fly: no non-ASCII character lower-cases to ASCII except
// U+0130 and U+212A, and only a text holding one of those (when it matters to the
// query) takes the exact path, which lowers character by character as it goes. Any
// other query is looked for where the raw bytes hold a character that lower-cases to
// the query's first character, and compared from there.
//
// Matching is linear in the text whatever the query: the quick paths compare the query
// in full at each candidate, and once that comparing has cost more than the bytes
// scanned so far (a text such as thousands of "=" lines, a long pasted query that
// nearly matches at every line) the rest of the text goes through the exact path, a
// Knuth–Morris–Pratt automaton over the lower-cased bytes.
class LowerMatcher {
 public:
  explicit LowerMatcher(std::string_view query);

  bool matches(std::string_view text) const;
  // The lower-cased query.
  const std::string& needle() const { return needle_; }

 private:
  // What a quick path found: a match, none, or that it gave up at `resume` (every
  // match beginning before that offset has been ruled out).
  struct Quick {
    enum class Type { Found, Absent, GaveUp } type;
    std::size_t resume = 0;
  };
  Quick find_ascii(std::string_view text) const;
  Quick find_from_first(std::string_view text) const;
  // The exact search from `from`, a character boundary of `text`.
  bool find_exact(std::string_view text, std::size_t from = 0) const;

  std::string needle_;
  bool ascii_ = true;
  // ASCII needle: the position of the third byte the quick path filters on, beside the
  // first and the last.
  std::size_t rare_at_ = 0;
  // The UTF-8 form of each non-ASCII character whose lower-case form holds an ASCII
  // character of the needle.
  std::vector<std::string> specials_;
  // Non-ASCII needle: the UTF-8 form of the needle's first character and of every
  // character that lower-cases to something beginning with it. Empty when the first
  // character can also come from the middle of a lower-cased character (then only the
  // exact path is safe).
  std::vector<std::string> first_sources_;
  std::vector<std::uint32_t> fallback_;  // failure function of the needle
  // Lead bytes of the characters that can lower-case into the needle's first byte when
  // that byte is ASCII.
  std::vector<unsigned char> special_leads_;
};

// The text lower-cased as to_lower does, with its accents taken off: every character
// whose canonical decomposition is a base letter and combining accents folds to that
// letter, and combining accents on their own fold to nothing ("Café" and "cafe\u0301"
// both give "cafe"). Letters without a decomposition ("ø", "ł", "ß") stay as they are.
// The folding is a table generated from the Unicode Character Database.
std::string fold_for_search(std::string_view text);

// Accent-insensitive, case-insensitive search for one word: whether
// fold_for_search(text) contains fold_for_search(word). Built once per word; matching
// builds no folded copy of the text and is linear in it.
//
// A word of plain ASCII after folding is first looked for in the raw bytes (LowerMatcher,
// unless the caller has just done that search). An occurrence it misses must hold a
// non-ASCII character whose folded form feeds the word (an accented letter, a lone
// accent); an occurrence of any other word holds a character that folds into the word's
// first non-ASCII character. The raw bytes are scanned for the first two bytes of those
// characters, sixteen at a time. Only around them is the text folded, from the word's
// length before each, and run
// through a Knuth–Morris–Pratt automaton; a folded stretch is never folded twice, so a
// text of accents throughout costs one folding pass, and ASCII between them is skipped
// eight bytes at a time.
class FoldedMatcher {
 public:
  explicit FoldedMatcher(std::string_view word);

  // `raw_tried`: the caller already knows the word's raw, case-insensitive search fails.
  bool matches(std::string_view text, bool raw_tried = false) const;
  // The folded word.
  const std::string& needle() const { return needle_; }

 private:
  bool find_around(std::string_view text) const;

  std::string needle_;
  bool ascii_ = true;
  LowerMatcher raw_;
  std::vector<std::uint32_t> fallback_;  // failure function of the needle
  // Whether the character at `at` feeds the needle, given its folded bytes.
  bool feeds(std::string_view folded, bool valid) const;
  // Adds a character that may feed the needle to the quick filter.
  void add_feeder(char32_t cp);

  // The first two bytes of the characters that may feed the needle: for an ASCII needle
  // those whose folded form holds one of its bytes or nothing; for any other needle those
  // whose folded form holds its first non-ASCII character (`first_wide_`). Bit
  // (second byte - 0x80) of feeding_pairs_[lead - 0xC0].
  std::uint64_t feeding_pairs_[64] = {};
  std::vector<unsigned char> feeding_leads_;
  std::string first_wide_;
  // A needle that holds a broken sequence (never one made from valid text): every
  // non-ASCII byte may feed it.
  bool every_wide_ = false;
  bool in_needle_[128] = {};
};

// One-off form of LowerMatcher(query).matches(text).
bool contains_lowered(std::string_view text, std::string_view query);

bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal
// ill-formed subpart, as Unicode recommends). Valid text comes back unchanged.
std::string to_valid_utf8(std::string_view text);

// Number of code points in valid UTF-8 text (continuation bytes are not counted).
std::size_t count_code_points(std::string_view text);

}  // namespace larkspan
