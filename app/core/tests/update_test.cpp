#include "larkspan/update.h"

#include <gtest/gtest.h>

#include <string>

#include "service_fakes.h"

namespace larkspan {
namespace {

TEST(VersionNewer, ComparesNumberLists) {
  struct Case {
    const char* latest;
    bool newer;
  };
  const Case cases[] = {
      {"0.2.0", false},
      {"v0.2.0", false},
      {"vvv0.2.0", false},
      {"V1.0.0", false},  // an upper-case V stays, so the first piece reads 0
      {"V0.3.0", true},
      {"0.2", false},
      {"0.2.0.0", false},
      {" \t0.2.0\n", false},
      {" v0.3 ", true},
      {"0.10.0", true},
      {"0.2.1", true},
      {"0.2.0.1", true},
      {"0.2.1-beta", false},  // "1-beta" reads 0
      {"0.2.0-beta", false},
      {"0.3-beta", false},
      {"+0.+3", true},
      {"0.++3", false},
      {"1", true},
      {"", false},
      {"garbage", false},
      {"0.1.9", false},
      {"0.2.18446744073709551615", true},
      {"0.2.18446744073709551616", false},  // too large: 0
      {"0..1", false},
      {"0.2.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1", true},
  };
  for (const Case& c : cases) EXPECT_EQ(version_newer(c.latest, "0.2.0"), c.newer) << c.latest;
  EXPECT_FALSE(version_newer("0.2.0", "0.2.0.0"));
  EXPECT_FALSE(version_newer("0.1", "0.2"));
}

TEST(ReadManifest, IsStrict) {
  EXPECT_EQ(*read_manifest(R"({"version": " v0.3 ", "page": null})"), " v0.3 ");
  EXPECT_EQ(*read_manifest(R"( {"page": "https://x", "version": "1", "other": [1]} )"), "1");
  for (const char* body :
       {"", "{}", R"({"version": 3})", R"({"version": null})", R"({"version": "1", "version": "2"})",
        R"({"version": "1"} x)", R"({"version": "1"}{})", R"(["1"])", R"("1")",
        R"({"version": "1", "page": 5})", "{\"version\": \"\xff\"}", "<html>404</html>"}) {
    EXPECT_FALSE(read_manifest(body)) << body;
  }
  const std::string deep =
      R"({"version": "1", "x": )" + std::string(10000, '[') + std::string(10000, ']') + "}";
  EXPECT_FALSE(read_manifest(deep));
}

TEST(UpdateCheck, AsksTheSiteAndAnswersTheResult) {
  testing::FakeHttp http;
  http.answer = HttpResponse{200, R"({"version": " v0.3 ", "page": null})"};
  Result<nlohmann::ordered_json> answer = update_check(http, "https://tools.example.org");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(), R"({"current":"0.2.0","latest":" v0.3 ","newer":true})");

  ASSERT_EQ(http.requests.size(), 1u);
  const HttpRequest& r = http.requests[0];
  EXPECT_EQ(r.url, "https://tools.example.org/downloads/clipboard.json");
  EXPECT_EQ(r.user_agent, "VantorelClipboard/0.2.0");
  EXPECT_EQ(r.total_limit, std::chrono::seconds(12));
  EXPECT_EQ(r.max_redirects, 5);
}

TEST(UpdateCheck, CutsLatestToTwentyCharactersButComparesAllOfIt) {
  testing::FakeHttp http;
  // 30 characters, the last ten of them two bytes long: cut by characters, not bytes.
  const std::string version = "0.2.0.0.0.0.0.0.0.0\u00e9\u00e9\u00e9\u00e9\u00e9.1\u00e9\u00e9\u00e9\u00e9";
  http.answer = HttpResponse{200, R"({"version": ")" + version + R"("})"};
  Result<nlohmann::ordered_json> answer = update_check(http);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["latest"], "0.2.0.0.0.0.0.0.0.0\u00e9");
  EXPECT_EQ((*answer)["newer"], false);  // "ééééé" reads as 0, and so does ".1éééé"

  http.answer = HttpResponse{200, R"({"version": "0.2.0.0.0.0.0.0.0.0.0.0.0.0.1"})"};
  answer = update_check(http);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["latest"], "0.2.0.0.0.0.0.0.0.0.");
  EXPECT_EQ((*answer)["newer"], true);
}

TEST(UpdateCheck, EveryFailureAnswersOneSentence) {
  const std::string sentence = "Couldn\u2019t reach tools.example.org. Check the connection and try again.";
  testing::FakeHttp http;
  const Result<HttpResponse> answers[] = {
      Error{"could not resolve host"},
      HttpResponse{404, R"({"version": "9.9.9"})"},
      HttpResponse{500, ""},
      HttpResponse{200, R"({"version": 3})"},
      HttpResponse{200, R"({"page": "https://x"})"},
      HttpResponse{200, R"({"version": "1", "version": "2"})"},
      HttpResponse{200, "{\"version\": \"1\"} trailing"},
  };
  for (const Result<HttpResponse>& a : answers) {
    http.answer = a;
    Result<nlohmann::ordered_json> answer = update_check(http, "https://tools.example.org");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, sentence);
  }
  EXPECT_EQ(host_of("https://example.com"), "example.com");
  EXPECT_EQ(host_of("https://example.com:8443"), "example.com");
}

TEST(UpdateOpen, OpensTheProductPage) {
  testing::FakeBrowser browser;
  EXPECT_TRUE(update_open(browser, "https://tools.example.org"));
  EXPECT_EQ(browser.opened, std::vector<std::string>{"https://tools.example.org/clipboard"});
  browser.fail = true;
  EXPECT_FALSE(update_open(browser));
}

}  // namespace
}  // namespace larkspan
