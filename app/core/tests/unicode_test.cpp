#include "larkspan/unicode.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace larkspan {
namespace {

TEST(WhiteSpace, IsExactlyTheWhiteSpaceProperty) {
  for (char32_t cp : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028,
                      0x2029, 0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
  for (char32_t cp : {0x08u, 0x0Eu, 0x1Fu, 0x41u, 0x200Bu, 0x180Eu, 0xFEFFu, 0x110000u, 0xFFFFFFFFu})
    EXPECT_FALSE(is_white_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim(" \t\r\n a b \u3000\u00A0"), "a b");
  EXPECT_EQ(trim("\u2028\u2029"), "");
  EXPECT_EQ(trim(""), "");
  // A zero-width space is not white space.
  EXPECT_EQ(trim("\u200Bx\u200B"), "\u200Bx\u200B");
  // A broken byte stops the trimming instead of being read past.
  EXPECT_EQ(trim(" \xC2"), "\xC2");
  EXPECT_EQ(trim("\x85 a"), "\x85 a");  // a lone continuation byte is not U+0085
}

TEST(ToLower, FullDefaultMapping) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Hello WORLD 123", "hello world 123"},
      {"\u0130stanbul", "i\u0307stanbul"},  // U+0130 lowers to two code points
      {"\u212A", "k"},                      // KELVIN SIGN
      {"\u00C9T\u00C9", "\u00E9t\u00E9"},
      {"\u0416\u0418\u0417\u041D\u042C", "\u0436\u0438\u0437\u043D\u044C"},
      {"\u1E9E", "\u00DF"},          // capital sharp s
      {"\U00010400", "\U00010428"},  // Deseret, outside the BMP
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},  // broken bytes are kept
      // Final sigma: after a cased letter and not before one, ignoring case-ignorables.
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
      {"\u03A3", "\u03C3"},
      {"\u0391\u03A3.\u0392", "\u03B1\u03C3.\u03B2"},
      {"\u0391\u03A3.", "\u03B1\u03C2."},
      {"\u0391'\u03A3 x", "\u03B1'\u03C2 x"},
      {"1\u03A3", "1\u03C3"},
      {"\u0391\u03A3\u03A3", "\u03B1\u03C3\u03C2"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

TEST(LowerMatcher, FindsCaseInsensitively) {
  EXPECT_TRUE(contains_lowered("a Test here", "tEST"));
  EXPECT_TRUE(contains_lowered("anything", ""));
  EXPECT_FALSE(contains_lowered("", "a"));
  EXPECT_TRUE(contains_lowered("\u0130", "i"));            // U+0130 → i + U+0307
  EXPECT_TRUE(contains_lowered("\u0130X", "\u0307x"));     // a match inside the expansion
  EXPECT_TRUE(contains_lowered("THE \u212Aing", "king"));  // Kelvin sign
  EXPECT_TRUE(contains_lowered("\u039F\u0394\u039F\u03A3", "\u03BF\u03C2"));
  EXPECT_FALSE(contains_lowered("\u039F\u0394\u039F\u03A3", "\u03BF\u03C3"));
  EXPECT_TRUE(contains_lowered("\u0416\u0418\u0417\u041D\u042C", "\u0436\u0438\u0437"));
  EXPECT_TRUE(contains_lowered("aaab", "aab"));  // overlapping restart
  EXPECT_TRUE(contains_lowered(std::string(100, 'x') + "Y", "xy"));
}

// The matcher must agree with "lower the whole text, then search" on any input,
// broken bytes and word-sized skips included.
TEST(LowerMatcher, AgreesWithLoweringTheWholeText) {
  const std::vector<std::string> pieces = {
      "a",      "A",      "b",      "i",      "I",      "k",          "K",      "x",        " ",
      ".",      "'",      "\u0130", "\u212A", "\u0307", "\u03A3",     "\u03C3", "\u03C2",   "\u0391",
      "\u00E9", "\u00C9", "\u0416", "\u0436", "\u4E2D", "\U0001F600", "\xC4",   "\xE2\x84", "\xFF",
      "\u00C4", "\u2014", "\u041F", "\u043F", "\u1E9E", "\u00DF",     "\u0399", "\u1FBE"};
  std::mt19937 random(12345);
  auto make = [&](std::size_t max_pieces) {
    std::string s;
    const std::size_t n = random() % (max_pieces + 1);
    for (std::size_t i = 0; i < n; ++i) s += pieces[random() % pieces.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = make(round % 4 == 0 ? 300 : 40);
    std::string query = make(3);
    const bool expected = to_lower(text).find(to_lower(query)) != std::string::npos;
    ASSERT_EQ(LowerMatcher(query).matches(text), expected) << "text: " << text << "\nquery: " << query;
  }
}

TEST(FoldForSearch, TakesAccentsOffAndLowersCase) {
  struct Case {
    const char* text;
    const char* folded;
  };
  for (const Case& c :
       {Case{"Café", "cafe"}, Case{"cafe\u0301", "cafe"}, Case{"R\u00C9SUM\u00C9", "resume"},
        Case{"\u0130stanbul", "istanbul"}, Case{"na\u00EFve \u00C5ngstr\u00F6m", "naive angstrom"},
        Case{"\u1EC7", "e"},                       // two accents on one letter
        Case{"\u0141\u00F3d\u017A", "\u0142odz"},  // a stroke is not an accent
        Case{"Stra\u00DFe \u00F8", "stra\u00DFe \u00F8"}, Case{"\u0419", "\u0438"},
        Case{"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"}, Case{"\xFF", "\xFF"}})
    EXPECT_EQ(fold_for_search(c.text), c.folded) << c.text;
}

// The quick path, which folds the text only around accented characters, finds exactly
// what a search of the whole folded text finds: texts and words built from letters in
// both cases, precomposed and combining accents, long runs of accents and characters
// whose lower-case form is longer than they are.
TEST(FoldedMatcher, AgreesWithFoldingTheWholeText) {
  const std::vector<std::string> pieces = {"a",
                                           "A",
                                           "e",
                                           "E",
                                           "n",
                                           "x",
                                           " ",
                                           "\u00E9",
                                           "\u00C9",
                                           "\u0301",
                                           "\u0301\u0301\u0301",
                                           "\u0149",
                                           "\u0130",
                                           "i",
                                           "\u00E0",
                                           "\u0416",
                                           "\u03A3",
                                           "\u00DF",
                                           "\u1E9E",
                                           "\xC4",
                                           "\u212A",
                                           "k",
                                           "\u1EC7"};
  std::mt19937 random(777);
  auto make = [&](std::size_t max_pieces) {
    std::string s;
    const std::size_t n = random() % (max_pieces + 1);
    for (std::size_t i = 0; i < n; ++i) s += pieces[random() % pieces.size()];
    return s;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = make(round % 4 == 0 ? 300 : 40);
    const std::string word = make(4);
    const bool expected = fold_for_search(text).find(fold_for_search(word)) != std::string::npos;
    const FoldedMatcher matcher(word);
    ASSERT_EQ(matcher.matches(text), expected) << "text: " << text << "\nword: " << word;
    // The caller's own raw search of the folded word came first and found nothing.
    if (!LowerMatcher(matcher.needle()).matches(text)) {
      ASSERT_EQ(matcher.matches(text, true), expected) << "text: " << text << "\nword: " << word;
    }
  }
}

// Periodic texts and long queries that nearly match at every period: the quick paths
// stop comparing part-way and the rest of the text is searched by the exact path, which
// must still see a match at the very end, in either case and through the characters
// whose lower-case form is special.
TEST(LowerMatcher, NearMissesEverywhereStillFindAMatchAtTheEnd) {
  struct Case {
    std::string unit;  // the text is this, many times, then `ending`
    std::string ending;
    std::string query_end;  // the query is `unit` a few hundred times, then this
    bool found;
  } cases[] = {
      {"=====\n", "", "x=", false},
      {"=====\n", "X=", "x=", true},
      {"=====\n", "\u212A=", "k=", true},  // Kelvin sign
      {"=i===\n", "\u0130=", "i\u0307=", true},
      {"\u00C9", "", "b", false},
      {"\u00C9", "B", "b", true},
      {"\u03A3\u03B1 ", "\u03B1\u03A3", "\u03B1\u03C2", true},  // final sigma
      {"\u03A3\u03B1 ", "\u03B1\u03A3x", "\u03B1\u03C2", false},
  };
  for (const Case& c : cases) {
    std::string text, query;
    while (text.size() < std::size_t{64} * 1024) text += c.unit;
    text += c.ending;
    for (int i = 0; i < 300; ++i) query += c.unit;
    query += c.query_end;
    ASSERT_EQ(to_lower(text).find(to_lower(query)) != std::string::npos, c.found) << c.query_end;
    EXPECT_EQ(LowerMatcher(query).matches(text), c.found) << c.unit << " / " << c.query_end;
  }
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\uFFFD";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain \u00E9\U0001F600", "plain \u00E9\U0001F600"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xC3", r},
      {"\xE2\x82", r},  // one maximal subpart
      {"\xE2\x82x", r + "x"},
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xC0\xAF", r + r},                  // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF0\x9F\x98"
       "a",
       r + "a"},
      {std::string("nul\0ok", 6), std::string("nul\0ok", 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.in)));
  }
  EXPECT_EQ(count_code_points("a\u00E9\u4E2D\U0001F600"), 4u);
}

TEST(Latin1, EveryByteBecomesTheCodePointOfItsNumber) {
  EXPECT_EQ(latin1_to_utf8("plain"), "plain");
  EXPECT_EQ(latin1_to_utf8("caf\xE9 \xA3\xFF"), "caf\u00E9 \u00A3\u00FF");
  EXPECT_EQ(latin1_to_utf8(std::string("\x80\0", 2)), std::string("\u0080\0", 3));
}

}  // namespace
}  // namespace larkspan
