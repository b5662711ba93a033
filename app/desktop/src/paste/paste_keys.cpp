#include "paste/paste_keys.h"

#include <algorithm>
#include <array>
#include <string>

#include "larkspan/shortcut.h"
#include "paste/key_injection.h"

namespace larkspan::desktop {
namespace {

using platform::KeyStroke;
namespace vk = platform::vk;

struct Terminal {
  std::string_view window_class;  // lower case
  PasteKeys keys;
};

// Terminals by the class their windows carry, with the key that pastes the clipboard
// there in their default configuration. xterm and rxvt-unicode have no default key for
// CLIPBOARD: Shift+Insert pastes PRIMARY, which the program takes just before it presses
// those keys, so it pastes the same text. Every terminal here pastes PRIMARY with
// Shift+Insert (st, foot, VTE's, Konsole, kitty, Alacritty, ...), which is what they get
// when their clipboard keys are the program's own shortcut.
constexpr std::array<Terminal, 25> terminals{{
    {"xterm", PasteKeys::ShiftInsert},
    {"uxterm", PasteKeys::ShiftInsert},
    {"urxvt", PasteKeys::ShiftInsert},
    {"rxvt", PasteKeys::ShiftInsert},
    {"gnome-terminal", PasteKeys::CtrlShiftV},
    {"gnome-terminal-server", PasteKeys::CtrlShiftV},
    {"org.gnome.console", PasteKeys::CtrlShiftV},
    {"kgx", PasteKeys::CtrlShiftV},
    {"xfce4-terminal", PasteKeys::CtrlShiftV},
    {"konsole", PasteKeys::CtrlShiftV},
    {"org.kde.konsole", PasteKeys::CtrlShiftV},
    {"tilix", PasteKeys::CtrlShiftV},
    {"terminator", PasteKeys::CtrlShiftV},
    {"alacritty", PasteKeys::CtrlShiftV},
    {"kitty", PasteKeys::CtrlShiftV},
    {"foot", PasteKeys::CtrlShiftV},
    {"footclient", PasteKeys::CtrlShiftV},
    {"st", PasteKeys::CtrlShiftV},
    {"st-256color", PasteKeys::CtrlShiftV},
    {"lxterminal", PasteKeys::CtrlShiftV},
    {"mate-terminal", PasteKeys::CtrlShiftV},
    {"qterminal", PasteKeys::CtrlShiftV},
    {"org.wezfurlong.wezterm", PasteKeys::CtrlShiftV},
    {"terminology", PasteKeys::CtrlShiftV},
    {"sakura", PasteKeys::CtrlShiftV},
}};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

constexpr std::array<KeyStroke, 4> ctrl_v{
    {{vk::control, true}, {vk::v, true}, {vk::v, false}, {vk::control, false}}};
constexpr std::array<KeyStroke, 6> ctrl_shift_v{{{vk::control, true},
                                                 {vk::shift, true},
                                                 {vk::v, true},
                                                 {vk::v, false},
                                                 {vk::shift, false},
                                                 {vk::control, false}}};
constexpr std::array<KeyStroke, 4> shift_insert{
    {{vk::shift, true}, {vk::insert, true}, {vk::insert, false}, {vk::shift, false}}};

}  // namespace

PasteKeys paste_keys_for(std::string_view window_class) {
  const std::string name = ascii_lower(window_class);
  for (const Terminal& t : terminals)
    if (t.window_class == name) return t.keys;
  return PasteKeys::CtrlV;
}

std::string_view paste_keys_text(PasteKeys keys) {
  switch (keys) {
    case PasteKeys::CtrlShiftV:
      return "Ctrl+Shift+V";
    case PasteKeys::ShiftInsert:
      return "Shift+Insert";
    case PasteKeys::CtrlV:
      break;
  }
  return "Ctrl+V";
}

namespace {

bool is_terminal(std::string_view window_class) {
  const std::string name = ascii_lower(window_class);
  return std::any_of(terminals.begin(), terminals.end(),
                     [&](const Terminal& t) { return t.window_class == name; });
}

}  // namespace

PasteKeys paste_keys_for(std::string_view window_class, std::string_view own_shortcut) {
  const std::string own = display_shortcut(own_shortcut);
  auto taken = [&](PasteKeys keys) {
    return paste_keys_text(keys) == own || paste_keys_text(keys) == recommended_binding;
  };
  const PasteKeys keys = paste_keys_for(window_class);
  if (taken(keys) && !taken(PasteKeys::ShiftInsert)) return PasteKeys::ShiftInsert;
  return keys;
}

bool pastes_from_primary(std::string_view window_class, PasteKeys keys) {
  return keys == PasteKeys::ShiftInsert && is_terminal(window_class);
}

std::span<const platform::KeyStroke> paste_strokes(PasteKeys keys) {
  switch (keys) {
    case PasteKeys::CtrlShiftV:
      return ctrl_shift_v;
    case PasteKeys::ShiftInsert:
      return shift_insert;
    case PasteKeys::CtrlV:
      break;
  }
  return ctrl_v;
}

void press_paste_keys(platform::Keyboard& keyboard, PasteKeys keys, bool ctrl_held) {
  if (keys == PasteKeys::CtrlV) {
    paste_now(keyboard, ctrl_held);
    return;
  }
  if (!ctrl_held) {
    (void)keyboard.send(paste_strokes(keys));
    return;
  }
  if (keys == PasteKeys::CtrlShiftV) {
    constexpr std::array<KeyStroke, 4> shift_v{
        {{vk::shift, true}, {vk::v, true}, {vk::v, false}, {vk::shift, false}}};
    (void)keyboard.send(shift_v);
    return;
  }
  constexpr std::array<KeyStroke, 6> around_ctrl{{{vk::control, false},
                                                  {vk::shift, true},
                                                  {vk::insert, true},
                                                  {vk::insert, false},
                                                  {vk::shift, false},
                                                  {vk::control, true}}};
  (void)keyboard.send(around_ctrl);
}

}  // namespace larkspan::desktop
