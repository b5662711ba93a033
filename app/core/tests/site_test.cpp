#include "larkspan/site.h"

#include <gtest/gtest.h>

#include <string>

#include "service_fakes.h"

namespace larkspan {
namespace {

const std::string site_root = "https://tools.example.org";

TEST(PercentEncode, KeepsOnlyTheUnreservedSet) {
  EXPECT_EQ(percent_encode("a b/\u00fc?"), "a%20b%2F%C3%BC%3F");
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(percent_encode("+&=#%"), "%2B%26%3D%23%25");
  EXPECT_EQ(percent_encode(std::string("\0\x7f\xff", 3)), "%00%7F%FF");
  EXPECT_EQ(percent_encode(""), "");
}

TEST(SiteAddress, BuildsEachToolsAddress) {
  struct Case {
    const char* text;
    const char* action;
    std::optional<std::string> address;
  };
  const std::string qr900(900, 'q');
  const std::string qr901(901, 'q');
  const Case cases[] = {
      {"example.com/a b", "scan", std::nullopt},
      {"  Example.com/Path?q=1  ", "scan", site_root + "/#scan=https%3A%2F%2FExample.com%2FPath%3Fq%3D1"},
      {"HTTP://x.io", "scan", site_root + "/#scan=http%3A%2F%2Fx.io"},
      {"just a sentence", "scan", std::nullopt},
      {"hello world", "qr", site_root + "/studio#qr=hello%20world"},
      {"  example.com  ", "qr", site_root + "/studio#qr=https%3A%2F%2Fexample.com"},
      {" \t\n\u00a0", "qr", std::nullopt},
      {"", "qr", std::nullopt},
      {"#FFF, #000000", "palette", site_root + "/studio#palette=ffffff-000000"},
      {"#abc;#AbC #123456", "palette", site_root + "/studio#palette=aabbcc-aabbcc-123456"},
      {"red, green", "palette", std::nullopt},
      {"#fff", "QR", std::nullopt},
      {"#fff", "Palette", std::nullopt},
      {"#fff", "open", std::nullopt},
      {"#fff", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(site_address(c.text, c.action, site_root), c.address) << c.text << " / " << c.action;
  }
  // The 900-byte limit applies to the trimmed text.
  EXPECT_EQ(site_address("  " + qr900 + "\n", "qr", site_root), site_root + "/studio#qr=" + qr900);
  EXPECT_EQ(site_address(qr901, "qr", site_root), std::nullopt);
}

TEST(OpenSiteAddress, OpensOnlyAddressesOnTheSite) {
  testing::FakeBrowser browser;
  for (const std::string& address :
       {std::string("https://tools.example.org.evil.com/x"), std::string("https://tools.example.org"),
        std::string("https://tools.example.orgx/"), std::string("http://tools.example.org/"),
        std::string("HTTPS://tools.example.org/"), std::string("file:///etc/passwd"), std::string(""),
        std::string(" https://tools.example.org/")}) {
    EXPECT_FALSE(open_site_address(browser, address, site_root)) << address;
  }
  EXPECT_TRUE(browser.opened.empty());

  EXPECT_TRUE(open_site_address(browser, site_root + "/", site_root));
  EXPECT_TRUE(open_site_address(browser, site_root + "/studio#qr=%22%3B%20rm", site_root));
  EXPECT_EQ(browser.opened,
            (std::vector<std::string>{site_root + "/", site_root + "/studio#qr=%22%3B%20rm"}));

  browser.fail = true;
  EXPECT_FALSE(open_site_address(browser, site_root + "/clipboard", site_root));
}

TEST(ClipOpen, OpensTheItemsToolAndHidesTheWindowOnlyOnSuccess) {
  Guarded<History> history(std::uint32_t{1});
  std::uint64_t link_id = 0, text_id = 0;
  history.with([&](History& h) {
    link_id = h.add("example.com", 1, false, 1000).id;
    text_id = h.add("just words", 2, false, 1000).id;
  });
  testing::FakeBrowser browser;
  int hides = 0;
  auto hide = [&] { ++hides; };

  auto answer = [&](std::uint64_t id, std::string_view action) -> std::string {
    Result<bool> r = clip_open(history, browser, id, action, hide, site_root);
    return r ? (*r ? "opened" : "not for this item") : r.error().message;
  };
  EXPECT_EQ(answer(link_id, "scan"), "opened");
  EXPECT_EQ(browser.opened.back(), site_root + "/#scan=https%3A%2F%2Fexample.com");
  EXPECT_EQ(hides, 1);
  // Not offered by the window for this kind, but it suits the text: it works.
  EXPECT_EQ(answer(text_id, "qr"), "opened");
  EXPECT_EQ(hides, 2);

  EXPECT_EQ(answer(text_id, "scan"), "not for this item");
  EXPECT_EQ(answer(link_id, "QR"), "not for this item");
  EXPECT_EQ(answer(999, "qr"), "not for this item");
  history.with([&](History& h) { h.remove(link_id); });
  EXPECT_EQ(answer(link_id, "qr"), "not for this item");
  // A browser that cannot be started is said in words, and the window stays to say it.
  browser.fail = true;
  EXPECT_EQ(
      answer(text_id, "qr"),
      "Couldn\u2019t open a web browser for that \u2014 check that one is installed and set as the default.");
  EXPECT_EQ(hides, 2);
  EXPECT_EQ(browser.opened.size(), 2u);
}

TEST(SiteBase, IsAnHttpsOriginWithoutTrailingSlash) {
  const std::string_view base = build::site_base;
  EXPECT_TRUE(base.starts_with("https://"));
  EXPECT_FALSE(base.ends_with("/"));
}

}  // namespace
}  // namespace larkspan
