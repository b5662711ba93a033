#pragma once
// Shortcut specs: the text form of the window shortcut ("CmdOrCtrl+Shift+V"), the check
// that decides which specs may be used (and the sentence that explains a refusal), and
// the canonical form every accepted spec is stored in.
//
// The check exists so that the window shortcut can never be typed by accident (a plain
// key, or Shift plus a key) and never takes a combination that other applications or
// the system already use for everyday editing.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace larkspan {

// The five independent modifiers, as bit flags. CmdOrCtrl is Ctrl on Windows and Linux;
// a spec may hold both Ctrl and CmdOrCtrl.
// They are plain (unscoped) so that they combine with |; the k prefix keeps these names
// at namespace scope apart from key and type names such as Shift.
// NOLINTBEGIN(readability-identifier-naming)
enum Modifier : std::uint8_t {
  kCmdOrCtrl = 1 << 0,
  kCtrl = 1 << 1,
  kSuper = 1 << 2,
  kAlt = 1 << 3,
  kShift = 1 << 4,
};
// NOLINTEND(readability-identifier-naming)

// A spec read by the grammar: the modifiers present and the key's canonical name
// ("V", "7", "F5", "Space", "Backquote", ...).
struct Shortcut {
  std::uint8_t modifiers = 0;
  std::string key;

  bool has(Modifier m) const { return (modifiers & m) != 0; }
  // Ctrl as the operating system sees it: Ctrl or CmdOrCtrl.
  bool ctrl_down() const { return has(kCtrl) || has(kCmdOrCtrl); }
  // The canonical spec: modifiers in the order CmdOrCtrl, Ctrl, Super, Alt, Shift, then
  // the key, joined by "+" without spaces.
  std::string spec() const;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// Why a spec is refused; `sentence()` is what the settings panel shows.
struct ShortcutError {
  enum class Kind { Empty, BadKey, Shape, NoModifier, Reserved };
  Kind kind = Kind::Empty;
  // BadKey: the offending token, trimmed, as typed. Reserved: what the combination does
  // elsewhere ("paste", "a system shortcut"). Empty otherwise.
  std::string detail;

  std::string sentence() const;

  friend bool operator==(const ShortcutError&, const ShortcutError&) = default;
};

using ShortcutParse = std::variant<Shortcut, ShortcutError>;

// The full check: grammar, at least one of Ctrl/Alt/Super/CmdOrCtrl, and none of the
// reserved combinations. The first failure ends it. Pure.
ShortcutParse parse_shortcut(std::string_view spec);

// The canonical spec when parse_shortcut accepts it.
std::optional<std::string> canonical_shortcut(std::string_view spec);

// How a spec reads to the user in a sentence: "CmdOrCtrl+Shift+V" is "Ctrl+Shift+V", Ctrl
// named once when the spec holds both Ctrl and CmdOrCtrl. A spec the grammar refuses is
// returned as written.
std::string display_shortcut(std::string_view spec);

// The grammar alone (no modifier or reserved-combination check), for the platform
// services that turn an already accepted canonical spec into their own key codes.
std::optional<Shortcut> decode_shortcut(std::string_view spec);

inline constexpr std::string_view default_hotkey = "CmdOrCtrl+Shift+V";
// What the window shortcut moves to when quick paste takes Ctrl+Shift+V.
inline constexpr std::string_view chord_hotkey = "CmdOrCtrl+Alt+V";

// The one-press choices of the settings panel, in the order they are offered.
inline constexpr std::array<std::string_view, 4> shortcut_presets = {
    "CmdOrCtrl+Shift+V", "Alt+V", "CmdOrCtrl+Alt+V", "CmdOrCtrl+Shift+Space"};

}  // namespace larkspan
