// Which of the types a Wayland selection offers the clipboard port reads its text as (the
// rest of the port runs against a real compositor in tests/linux/wayland_sway.py).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "wayland_clipboard.h"

namespace lb = larkspan::linux_backend;

TEST(WaylandClipboardTextType, UnicodeFirstThenPlainTextThenLatin1AndNothingWithoutText) {
  struct Case {
    std::vector<std::string> offered;
    std::optional<std::string> chosen;
    bool latin1;
  };
  const Case cases[] = {
      // Firefox and GTK offer the MIME name; Qt writes it with a space or in capitals.
      {{"text/html", "text/plain;charset=utf-8", "text/plain"}, "text/plain;charset=utf-8", false},
      {{"text/plain", "text/plain; charset=UTF-8"}, "text/plain; charset=UTF-8", false},
      // XWayland's clients, as the compositor passes them on.
      {{"STRING", "TEXT", "UTF8_STRING"}, "UTF8_STRING", false},
      {{"TEXT", "STRING"}, "TEXT", false},
      {{"text/plain"}, "text/plain", false},
      {{"STRING"}, "STRING", true},
      // An image or files alone: no text to read (and the password manager's mark alone
      // is not text either).
      {{"image/png", "text/uri-list"}, std::nullopt, false},
      {{"x-kde-passwordManagerHint"}, std::nullopt, false},
      {{}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    bool latin1 = true;
    EXPECT_EQ(lb::text_type_of(c.offered, latin1), c.chosen) << ::testing::PrintToString(c.offered);
    EXPECT_EQ(latin1, c.latin1) << ::testing::PrintToString(c.offered);
  }
}
