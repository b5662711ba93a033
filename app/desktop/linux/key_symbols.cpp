#include "key_symbols.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace larkspan::linux_backend {

unsigned long keysym_of(const std::string& key) {
  if (key.empty()) return 0;
  if (key.size() == 1) {
    char c = key[0];
    if (c >= 'A' && c <= 'Z') return XK_a + (c - 'A');
    if (c >= '0' && c <= '9') return XK_0 + (c - '0');
    return 0;
  }
  auto digits = [](unsigned char c) { return std::isdigit(c) != 0; };
  if (key[0] == 'F' && key.size() <= 3 && std::all_of(key.begin() + 1, key.end(), digits)) {
    int n = std::stoi(key.substr(1));
    if (n >= 1 && n <= 24) return XK_F1 + (n - 1);
    return 0;
  }
  static const std::pair<const char*, unsigned long> names[] = {
      {"Space", XK_space},
      {"Backquote", XK_grave},
      {"Period", XK_period},
      {"Comma", XK_comma},
      {"Slash", XK_slash},
      {"Semicolon", XK_semicolon},
      {"Quote", XK_apostrophe},
      {"BracketLeft", XK_bracketleft},
      {"BracketRight", XK_bracketright},
      {"Minus", XK_minus},
      {"Equal", XK_equal},
      {"Backslash", XK_backslash},
      {"Insert", XK_Insert},
      {"Delete", XK_Delete},
      {"Tab", XK_Tab},
  };
  for (const auto& [name, sym] : names) {
    if (key == name) return sym;
  }
  return 0;
}

}  // namespace larkspan::linux_backend
