#include "larkspan/shortcut.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "larkspan/unicode.h"

namespace larkspan {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Only ASCII letters are folded; everything else is compared as it is.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<Modifier> modifier_of(std::string_view upper) {
  static constexpr std::pair<std::string_view, Modifier> table[] = {
      {"CTRL", kCtrl},
      {"CONTROL", kCtrl},
      {"ALT", kAlt},
      {"OPTION", kAlt},
      {"SHIFT", kShift},
      {"SUPER", kSuper},
      {"META", kSuper},
      {"CMD", kSuper},
      {"COMMAND", kSuper},
      {"WIN", kSuper},
      {"CMDORCTRL", kCmdOrCtrl},
      {"CMDORCONTROL", kCmdOrCtrl},
      {"COMMANDORCTRL", kCmdOrCtrl},
      {"COMMANDORCONTROL", kCmdOrCtrl},
  };
  for (const auto& [token, modifier] : table) {
    if (upper == token) return modifier;
  }
  return std::nullopt;
}

// The key's canonical name, trying the key-token rules in their order.
std::optional<std::string> key_of(std::string_view upper) {
  // 1. A single letter or digit.
  if (upper.size() == 1 && is_ascii_alnum(upper[0])) return std::string(upper);
  // 2. "KEY" or "DIGIT" and exactly one letter or digit.
  for (std::string_view prefix : {std::string_view("KEY"), std::string_view("DIGIT")}) {
    if (upper.size() == prefix.size() + 1 && upper.starts_with(prefix) && is_ascii_alnum(upper.back())) {
      return std::string(1, upper.back());
    }
  }
  // 3. F1 to F24, leading zeros allowed.
  if (upper.size() >= 2 && upper[0] == 'F' &&
      std::all_of(upper.begin() + 1, upper.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::string_view digits = upper.substr(1);
    while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
    if (digits.size() <= 2) {
      int n = 0;
      for (char c : digits) n = n * 10 + (c - '0');
      if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    }
    return std::nullopt;
  }
  // 4. Named keys.
  static constexpr std::pair<std::string_view, std::string_view> named[] = {
      {"SPACE", "Space"},
      {"BACKQUOTE", "Backquote"},
      {"`", "Backquote"},
      {"PERIOD", "Period"},
      {"COMMA", "Comma"},
      {"SLASH", "Slash"},
      {"SEMICOLON", "Semicolon"},
      {"QUOTE", "Quote"},
      {"BRACKETLEFT", "BracketLeft"},
      {"BRACKETRIGHT", "BracketRight"},
      {"MINUS", "Minus"},
      {"EQUAL", "Equal"},
      {"BACKSLASH", "Backslash"},
      {"INSERT", "Insert"},
      {"DELETE", "Delete"},
      {"TAB", "Tab"},
  };
  for (const auto& [token, key] : named) {
    if (upper == token) return std::string(key);
  }
  return std::nullopt;
}

// The grammar: modifiers, then exactly one key. Refusals here are Empty, BadKey, Shape.
ShortcutParse read_grammar(std::string_view spec) {
  const std::string_view whole = trim(spec);
  if (whole.empty()) return ShortcutError{ShortcutError::Kind::Empty, {}};

  Shortcut shortcut;
  bool have_key = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = whole.find('+', start);
    const std::string_view token =
        trim(whole.substr(start, plus == std::string_view::npos ? whole.npos : plus - start));
    if (token.empty() || have_key) return ShortcutError{ShortcutError::Kind::Shape, {}};
    const std::string upper = ascii_upper(token);
    if (auto modifier = modifier_of(upper)) {
      shortcut.modifiers |= *modifier;
    } else if (auto key = key_of(upper)) {
      shortcut.key = std::move(*key);
      have_key = true;
    } else {
      return ShortcutError{ShortcutError::Kind::BadKey, std::string(token)};
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!have_key) return ShortcutError{ShortcutError::Kind::Shape, {}};
  return shortcut;
}

bool key_in(const std::string& key, std::initializer_list<std::string_view> keys) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The combinations other applications and the system already use, tested in this order.
std::optional<std::string_view> reserved_name(const Shortcut& s) {
  const int counted = s.has(kCtrl) + s.has(kSuper) + s.has(kCmdOrCtrl);
  const bool alt = s.has(kAlt);
  const bool shift = s.has(kShift);

  if (counted == 1 && !alt && !shift) {
    static constexpr std::pair<std::string_view, std::string_view> row1[] = {
        {"Space", "search or input switching"},
        {"Tab", "switch tab"},
        {"A", "select all"},
        {"C", "copy"},
        {"F", "find"},
        {"N", "new window"},
        {"O", "open"},
        {"P", "print"},
        {"Q", "quit"},
        {"R", "reload"},
        {"S", "save"},
        {"T", "new tab"},
        {"V", "paste"},
        {"W", "close"},
        {"X", "cut"},
        {"Y", "redo"},
        {"Z", "undo"},
    };
    for (const auto& [key, name] : row1) {
      if (s.key == key) return name;
    }
  }
  if (shift && !alt && counted >= 1 && s.key == "Z") return "redo";
  if (alt && counted == 0 && !shift && key_in(s.key, {"Tab", "F4"})) return "a system shortcut";
  if (s.has(kSuper) && !s.has(kCtrl) && !alt && key_in(s.key, {"Tab", "D", "E", "L"})) {
    return "a system shortcut";
  }
  if (alt && s.ctrl_down() && s.key == "Delete") return "a system shortcut";
  return std::nullopt;
}

}  // namespace

std::string Shortcut::spec() const {
  std::string out;
  for (auto [flag, name] : {std::pair{kCmdOrCtrl, "CmdOrCtrl"}, std::pair{kCtrl, "Ctrl"},
                            std::pair{kSuper, "Super"}, std::pair{kAlt, "Alt"}, std::pair{kShift, "Shift"}}) {
    if (has(flag)) {
      out += name;
      out += '+';
    }
  }
  out += key;
  return out;
}

std::string display_shortcut(std::string_view spec) {
  std::optional<Shortcut> s = decode_shortcut(spec);
  if (!s) return std::string(spec);
  std::string out;
  if (s->ctrl_down()) out += "Ctrl+";
  if (s->has(kSuper)) out += "Super+";
  if (s->has(kAlt)) out += "Alt+";
  if (s->has(kShift)) out += "Shift+";
  return out + s->key;
}

std::string ShortcutError::sentence() const {
  switch (kind) {
    case Kind::Empty:
      return "Press a combination.";
    case Kind::BadKey:
      return detail + " can't be used in a shortcut.";
    case Kind::Shape:
      return "Use modifiers, then one key \u2014 like Ctrl+Shift+V.";
    case Kind::NoModifier:
      return "Add Ctrl, Alt or Cmd, so typing never opens the window.";
    case Kind::Reserved:
      return "That's " + detail + " in other apps \u2014 pick another.";
  }
  return {};
}

ShortcutParse parse_shortcut(std::string_view spec) {
  ShortcutParse parsed = read_grammar(spec);
  const auto* shortcut = std::get_if<Shortcut>(&parsed);
  if (shortcut == nullptr) return parsed;
  if ((shortcut->modifiers & (kCtrl | kAlt | kSuper | kCmdOrCtrl)) == 0) {
    return ShortcutError{ShortcutError::Kind::NoModifier, {}};
  }
  if (auto name = reserved_name(*shortcut)) {
    return ShortcutError{ShortcutError::Kind::Reserved, std::string(*name)};
  }
  return parsed;
}

std::optional<std::string> canonical_shortcut(std::string_view spec) {
  ShortcutParse parsed = parse_shortcut(spec);
  if (const auto* shortcut = std::get_if<Shortcut>(&parsed)) return shortcut->spec();
  return std::nullopt;
}

std::optional<Shortcut> decode_shortcut(std::string_view spec) {
  ShortcutParse parsed = read_grammar(spec);
  if (auto* shortcut = std::get_if<Shortcut>(&parsed)) return std::move(*shortcut);
  return std::nullopt;
}

}  // namespace larkspan
