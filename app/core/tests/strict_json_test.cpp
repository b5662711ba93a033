#include <gtest/gtest.h>

#include <string>

#include "larkspan/strict_json.h"

namespace larkspan {
namespace {

TEST(StrictJson, ReadsOrdinaryDocuments) {
  auto r = parse_strict_json(R"( {"a":[1,-2,3.5,"x",null,true],"b":{"c":18446744073709551615}} )");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["a"][1], -2);
  EXPECT_TRUE((*r)["b"]["c"].is_number_unsigned());
}

TEST(StrictJson, RefusesWhatAPlainParseWouldAccept) {
  const std::string deep(100, '[');
  const char* cases[] = {
      R"({"a":1,"a":2})",        // member twice
      R"({"x":{"a":1,"a":1}})",  // member twice, nested
      R"({"a":1} x)",            // trailing garbage
      "{\"a\":\"\xff\"}",        // invalid UTF-8
      "{\"a\":\"\xc3\"}",        // truncated sequence
      "",                        // nothing
      R"({"a":1)",               // truncated
  };
  for (const char* text : cases) EXPECT_FALSE(parse_strict_json(text)) << text;
  // A raw NUL byte, with what follows it (the library's lexer would stop at the NUL).
  EXPECT_FALSE(parse_strict_json(std::string_view("{\"a\":1}\0\xff", 9)));
  EXPECT_FALSE(parse_strict_json(std::string_view("[\"a\0b\"]", 7)));
  EXPECT_FALSE(parse_strict_json(deep + std::string(100, ']')));
  EXPECT_TRUE(parse_strict_json(std::string(10, '[') + std::string(10, ']')));
}

TEST(StrictJson, SameKeyInSiblingObjectsIsFine) { EXPECT_TRUE(parse_strict_json(R"([{"a":1},{"a":2}])")); }

TEST(StrictJson, HugeIntegersBecomeFloats) {
  auto r = parse_strict_json(R"({"n":99999999999999999999999})");
  ASSERT_TRUE(r);
  EXPECT_TRUE((*r)["n"].is_number_float());
}

}  // namespace
}  // namespace larkspan
