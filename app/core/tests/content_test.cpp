#include "larkspan/content.h"

#include <gtest/gtest.h>

namespace larkspan {
namespace {

using Colors = std::optional<std::vector<std::string>>;

TEST(Colors, PiecesSeparatorsAndLimits) {
  EXPECT_EQ(parse_colors("#121212 #2A2A2A #B676FF"), (Colors{{"121212", "2a2a2a", "b676ff"}}));
  EXPECT_EQ(parse_colors("#fff"), (Colors{{"ffffff"}}));
  EXPECT_EQ(parse_colors("#AbC"), (Colors{{"aabbcc"}}));
  EXPECT_EQ(parse_colors(",;#abc,,#ABCDEF;\u00A0\n#123 ;"), (Colors{{"aabbcc", "abcdef", "112233"}}));
  EXPECT_EQ(parse_colors("#000 #111 #222 #333 #444 #555 #666 #777")->size(), 8u);
  EXPECT_EQ(parse_colors("#000 #111 #222 #333 #444 #555 #666 #777 #888"), std::nullopt);
  EXPECT_EQ(parse_colors("#000 #111 #222 #333 #444 #555 #666 #777 word"), std::nullopt);
  EXPECT_EQ(parse_colors("#000 #111 #000"), (Colors{{"000000", "111111", "000000"}}));  // duplicates kept
  for (const char* no : {"", " ,; ", "#", "#ab", "#abcd", "#abcdefa", "#ggg", "fff", "#fff#000", "#fff\u200B",
                         "#\u00E9\u00E9\u00E9"})
    EXPECT_EQ(parse_colors(no), std::nullopt) << no;
}

TEST(Email, Shapes) {
  for (const char* yes : {"a@b.c", "  user.name+tag@example.co.uk \n", "mailto:x@example.com"})
    EXPECT_TRUE(is_email(yes)) << yes;
  for (const char* no : {"@example.com", "a@@example.com", "a@b@example.com", "a@example", "a@.example.com",
                         "a@example.com.", "a b@example.com", "a@", "plain"})
    EXPECT_FALSE(is_email(no)) << no;
  EXPECT_TRUE(is_email(std::string(240, 'a') + "@b.cd"));   // 245 bytes
  EXPECT_FALSE(is_email(std::string(250, 'a') + "@b.cd"));  // 255 bytes
}

TEST(Link, AddressesAndRefusals) {
  struct Case {
    const char* text;
    std::optional<std::string> address;
  } cases[] = {
      {"example.com", "https://example.com"},
      {"  example.com/Path?Q=1#Frag \n", "https://example.com/Path?Q=1#Frag"},
      {"HTTPS://Example.COM/A", "https://Example.COM/A"},
      {"Http://example.com", "http://example.com"},
      {"localhost.dev:8080/x", "https://localhost.dev:8080/x"},
      {"sub-1.example.travel", "https://sub-1.example.travel"},
      {"ftp://example.com", std::nullopt},
      {"example.com/a://b", std::nullopt},
      {"mailto:x@example.com", std::nullopt},
      {"MAILTO:example.com", std::nullopt},
      {"localhost", std::nullopt},
      {"192.168.0.1", std::nullopt},
      {"example.c", std::nullopt},
      {"example.c0m", std::nullopt},
      {"user@example.com", std::nullopt},
      {"exa_mple.com", std::nullopt},
      {"b\u00FCcher.de", std::nullopt},
      {"example.com/a b", std::nullopt},
      {"example.com/\x7f", std::nullopt},
      {"example.com/\u0085x", std::nullopt},
      {"example.com/\u0085", "https://example.com/"},  // trailing U+0085 is trimmed
      {"https://", std::nullopt},
      {"https:///path.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_link(c.text), c.address) << c.text;
  EXPECT_TRUE(normalize_link("a.bc/" + std::string(1995, 'x')));
  EXPECT_FALSE(normalize_link("a.bc/" + std::string(1996, 'x')));
}

TEST(Classify, FirstMatchWins) {
  EXPECT_EQ(classify_content("#fff"), ContentKind::Colors);
  EXPECT_EQ(classify_content("a@b.co"), ContentKind::Email);
  EXPECT_EQ(classify_content("mailto:a@b.co"), ContentKind::Email);
  EXPECT_EQ(classify_content("a@b@c.co"), ContentKind::Text);
  EXPECT_EQ(classify_content("example.com"), ContentKind::Link);
  EXPECT_EQ(classify_content("just words"), ContentKind::Text);
  EXPECT_EQ(content_kind_name(ContentKind::Colors), "colors");
  EXPECT_EQ(content_kind_name(ContentKind::Link), "link");
}

TEST(Preview, OneLineCutToCodePoints) {
  EXPECT_EQ(preview("a\n\n\tb", 68), "a b");
  EXPECT_EQ(preview("\n\n  a  b\r\n", 68), "a b");
  EXPECT_EQ(preview("a\u00A0\u00A0\x0B b", 68), "a\u00A0\u00A0\x0B b");  // other spaces stay
  const std::string hundred(100, 'x');
  EXPECT_EQ(preview(hundred, 68), std::string(67, 'x') + "\u2026");
  EXPECT_EQ(preview(hundred, 34), std::string(33, 'x') + "\u2026");
  EXPECT_EQ(preview(std::string(68, 'y'), 68), std::string(68, 'y'));
  std::string wide;
  for (int i = 0; i < 69; ++i) wide += "\u4E2D";
  std::string cut;
  for (int i = 0; i < 67; ++i) cut += "\u4E2D";
  EXPECT_EQ(preview(wide, 68), cut + "\u2026");
  // Collapsing happens before counting.
  EXPECT_EQ(preview("a" + std::string(500, ' ') + "b", 3), "a b");
  EXPECT_EQ(preview("", 68), "");
}

TEST(Rows, ShapesAndMemberOrder) {
  Item link{7, "  example.com  ", 123, Kind::Pinned};
  EXPECT_EQ(
      list_row(link).dump(),
      R"({"id":7,"preview":"example.com","at":123,"kind":"Pinned","content":"link","colors":[],"lines":1})");
  Item colors{8, "#fff #000", -1, Kind::Captured};
  EXPECT_EQ(
      bubble_item(colors).dump(),
      R"({"id":8,"preview":"#fff #000","content":"colors","colors":["ffffff","000000"],"pinned":false})");
  EXPECT_EQ(bubble_item(link).dump(),
            R"({"id":7,"preview":"example.com","content":"link","colors":[],"pinned":true})");
}

TEST(ListRows, FiltersByLowerCasedQueryAfterExpiry) {
  History h(1);
  h.restore({{5, "no match here", 1000, Kind::Captured},
             {4, "A TEST inside", 1000, Kind::Pinned},
             {3, "\u0130STANBUL", 1000, Kind::Captured},
             {2, "old test", 0, Kind::Captured},
             {1, "\u039F\u0394\u039F\u03A3", 1000, Kind::Captured}},
            6);
  const std::int64_t now = ms_per_day;  // item 2 is exactly one day old
  auto ids = [&](std::string_view q) {
    std::vector<std::uint64_t> out;
    for (const auto& row : list_rows(h, q, now)) out.push_back(row["id"].get<std::uint64_t>());
    return out;
  };
  EXPECT_EQ(ids("  TeSt "), (std::vector<std::uint64_t>{4}));
  EXPECT_EQ(h.item_count(), 4u);  // expired on the way, not saved here
  EXPECT_EQ(ids(""), (std::vector<std::uint64_t>{5, 4, 3, 1}));
  EXPECT_EQ(ids(" \t"), (std::vector<std::uint64_t>{5, 4, 3, 1}));
  EXPECT_EQ(ids("istanbul"), (std::vector<std::uint64_t>{3}));  // i + U+0307, the dot an accent
  EXPECT_EQ(ids("i\u0307stanbul"), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(ids("\u0130st"), (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(ids("\u03BF\u03C2"), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(ids("\u039F\u03A3"), (std::vector<std::uint64_t>{1}));  // query's own final sigma
  EXPECT_EQ(ids("nothing"), (std::vector<std::uint64_t>{}));
  EXPECT_EQ(list_rows(h, "nothing", now).dump(), "[]");
}

TEST(ListRows, EveryWordInAnyOrderWithAccentsIgnored) {
  History h(1);
  h.restore({{6, "The quick brown fox jumps over the lazy dog", 1000, Kind::Captured},
             {5, "Caf\u00E9 au lait", 1000, Kind::Pinned},
             {4, "cafe\u0301 cre\u0300me", 1000, Kind::Captured},
             {3, "CAFE", 1000, Kind::Captured},
             {2, "\u041C\u0438\u0440, \u043F\u0440\u0438\u0432\u0435\u0442!", 1000, Kind::Captured},
             {1, "na\u00EFve R\u00C9SUM\u00C9\nsecond line", 1000, Kind::Captured}},
            7);
  auto ids = [&](std::string_view q) {
    std::vector<std::uint64_t> out;
    for (const auto& row : list_rows(h, q, 2000)) out.push_back(row["id"].get<std::uint64_t>());
    return out;
  };
  using Ids = std::vector<std::uint64_t>;
  EXPECT_EQ(ids("cafe"), (Ids{5, 4, 3}));  // in store order
  EXPECT_EQ(ids("CAF\u00C9"), (Ids{5, 4, 3}));
  EXPECT_EQ(ids("lazy quick"), (Ids{6}));
  EXPECT_EQ(ids("  DOG\tthe  fox "), (Ids{6}));
  EXPECT_EQ(ids("quick cat"), (Ids{}));
  EXPECT_EQ(ids("creme cafe"), (Ids{4}));
  EXPECT_EQ(ids("\u041F\u0420\u0418\u0412\u0415\u0422 \u043C\u0438\u0440"), (Ids{2}));
  EXPECT_EQ(ids("resume naive"), (Ids{1}));
  EXPECT_EQ(ids("e r"), (Ids{6, 4, 1}));
  // What the whole query finds still counts, spaces and punctuation included.
  EXPECT_EQ(ids("\u0440, \u043F"), (Ids{2}));
  EXPECT_EQ(ids("fox ju"), (Ids{6}));
}

TEST(Rows, LinesAndThePeekText) {
  EXPECT_EQ(line_count(""), 0u);
  EXPECT_EQ(line_count("one"), 1u);
  EXPECT_EQ(line_count("\n\none\r\ntwo\n\nfour\n\n"), 4u);  // trimmed first
  EXPECT_EQ(list_row(Item{1, "a\nb\nc", 0, Kind::Captured})["lines"], 3);

  EXPECT_EQ(peek_text("  a\n  b\n", 100, 10), "a\n  b");
  EXPECT_EQ(peek_text("1\n2\n3\n4", 100, 2), "1\n2");
  // Cut on a character boundary, never inside one.
  EXPECT_EQ(peek_text("ab\u00E9", 3, 10), "ab");
  EXPECT_EQ(peek_text("ab\u00E9", 4, 10), "ab\u00E9");
  EXPECT_EQ(peek_text("a\xFF"
                      "b",
                      10, 10),
            "a\uFFFDb");
}

}  // namespace
}  // namespace larkspan
