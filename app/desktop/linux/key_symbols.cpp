#include "key_symbols.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/input.h"

namespace larkspan::linux_backend {

namespace vk = platform::vk;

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

namespace {

// Windows' codes for the keys the procedures never name, so that they still count as
// "another key" with a code of their own.
constexpr std::uint16_t vk_backspace = 0x08;
constexpr std::uint16_t vk_page_up = 0x21;
constexpr std::uint16_t vk_page_down = 0x22;
constexpr std::uint16_t vk_delete = 0x2E;
constexpr std::uint16_t vk_digit_0 = 0x30;
constexpr std::uint16_t vk_apps = 0x5D;
constexpr std::uint16_t vk_pad_0 = 0x60;
constexpr std::uint16_t vk_f1 = 0x70;

// One symbol, without the keypad's Num Lock rule and the AZERTY rule.
std::uint16_t vk_of_keysym(unsigned long sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<std::uint16_t>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<std::uint16_t>('A' + (sym - XK_A));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<std::uint16_t>(vk_digit_0 + (sym - XK_0));
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<std::uint16_t>(vk_pad_0 + (sym - XK_KP_0));
  if (sym >= XK_F1 && sym <= XK_F24) return static_cast<std::uint16_t>(vk_f1 + (sym - XK_F1));
  switch (sym) {
    case XK_Tab:
    case XK_ISO_Left_Tab:  // Shift+Tab
    case XK_KP_Tab:
      return vk::tab;
    case XK_Return:
    case XK_KP_Enter:
      return vk::enter;
    case XK_space:
    case XK_KP_Space:
      return vk::space;
    case XK_Escape:
      return vk::escape;
    case XK_Home:
    case XK_KP_Home:
      return vk::home;
    case XK_End:
    case XK_KP_End:
      return vk::end;
    case XK_Left:
    case XK_KP_Left:
      return vk::left;
    case XK_Up:
    case XK_KP_Up:
      return vk::up;
    case XK_Right:
    case XK_KP_Right:
      return vk::right;
    case XK_Down:
    case XK_KP_Down:
      return vk::down;
    case XK_Prior:
    case XK_KP_Prior:
      return vk_page_up;
    case XK_Next:
    case XK_KP_Next:
      return vk_page_down;
    case XK_Insert:
    case XK_KP_Insert:
      return vk::insert;
    case XK_Delete:
    case XK_KP_Delete:
      return vk_delete;
    case XK_BackSpace:
      return vk_backspace;
    case XK_Menu:
      return vk_apps;
    case XK_Shift_L:
      return vk::left_shift;
    case XK_Shift_R:
      return vk::right_shift;
    case XK_Control_L:
      return vk::left_control;
    case XK_Control_R:
      return vk::right_control;
    case XK_Alt_L:
    case XK_Meta_L:
      return vk::left_alt;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift:  // AltGr
    case XK_Mode_switch:
      return vk::right_alt;
    case XK_Super_L:
    case XK_Hyper_L:
      return vk::left_win;
    case XK_Super_R:
    case XK_Hyper_R:
      return vk::right_win;
    default:
      return 0;
  }
}

bool is_pad_digit(unsigned long sym) { return sym >= XK_KP_0 && sym <= XK_KP_9; }

}  // namespace

std::uint16_t vk_of_keysyms(unsigned long level0, unsigned long level1, bool num_lock) {
  // The keypad's keys carry the navigation symbol on one level and the digit on the
  // other; Num Lock chooses.
  if (is_pad_digit(level1) && !is_pad_digit(level0)) return vk_of_keysym(num_lock ? level1 : level0);
  if (is_pad_digit(level0) && !num_lock && level1 != 0 && !is_pad_digit(level1)) return vk_of_keysym(level1);
  const std::uint16_t code = vk_of_keysym(level0);
  if (code != 0) return code;
  // AZERTY: the digits are the shifted symbols of the top row.
  if (level1 >= XK_0 && level1 <= XK_9) return vk_of_keysym(level1);
  return 0;
}

unsigned long keysym_of_vk(std::uint16_t key) {
  if (key >= 'A' && key <= 'Z') return XK_a + (key - 'A');
  if (key >= vk_digit_0 && key <= vk::digit_9) return XK_0 + (key - vk_digit_0);
  if (key >= vk_pad_0 && key <= vk::pad_9) return XK_KP_0 + (key - vk_pad_0);
  if (key >= vk_f1 && key < vk_f1 + 24) return XK_F1 + (key - vk_f1);
  switch (key) {
    case vk::tab:
      return XK_Tab;
    case vk::enter:
      return XK_Return;
    case vk::space:
      return XK_space;
    case vk::escape:
      return XK_Escape;
    case vk::home:
      return XK_Home;
    case vk::end:
      return XK_End;
    case vk::left:
      return XK_Left;
    case vk::up:
      return XK_Up;
    case vk::right:
      return XK_Right;
    case vk::down:
      return XK_Down;
    case vk_page_up:
      return XK_Prior;
    case vk_page_down:
      return XK_Next;
    case vk::insert:
      return XK_Insert;
    case vk_delete:
      return XK_Delete;
    case vk_backspace:
      return XK_BackSpace;
    case vk_apps:
      return XK_Menu;
    case vk::shift:
    case vk::left_shift:
      return XK_Shift_L;
    case vk::right_shift:
      return XK_Shift_R;
    case vk::control:
    case vk::left_control:
      return XK_Control_L;
    case vk::right_control:
      return XK_Control_R;
    case vk::alt:
    case vk::left_alt:
      return XK_Alt_L;
    case vk::right_alt:
      return XK_Alt_R;
    case vk::left_win:
      return XK_Super_L;
    case vk::right_win:
      return XK_Super_R;
    default:
      return 0;
  }
}

}  // namespace larkspan::linux_backend
