#pragma once
// The one table of the settings record: each field's name (in settings.json, in a Patch
// and in the view), its type, the values a change may choose with the sentence that
// refuses any other, and what `normalise` puts in place of a value that is not allowed.
// Encoding, decoding, normalising, patches and the view's lists of choices all read it,
// so a setting and its allowed values are written down once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "larkspan/settings.h"
#include "larkspan/settings_change.h"

namespace larkspan::settings_fields {

// A field with a short list of allowed values. `Stored` is the record's type,
// `Literal` the type the table writes the values in.
template <class Stored, class Literal, std::size_t N>
struct Choice {
  std::string_view name;
  Stored Settings::*stored;
  std::optional<Stored> Patch::*patch;
  // In the order the panel offers them.
  std::array<Literal, N> allowed;
  // What the effective record holds in place of any value not in `allowed`.
  Literal fallback;
  // settings_set's sentence for a value not in `allowed`.
  std::string_view refusal;

  bool allows(const Stored& value) const {
    for (const Literal& a : allowed) {
      if (value == a) return true;
    }
    return false;
  }
};

template <std::size_t N>
using TextChoice = Choice<std::string, std::string_view, N>;
template <std::size_t N>
using NumberChoice = Choice<std::uint32_t, std::uint32_t, N>;

// The window shortcut: any spec the shortcut grammar accepts, kept in canonical form.
struct ShortcutField {
  std::string_view name;
};

// true or false, both allowed.
struct FlagField {
  std::string_view name;
  bool Settings::*stored;
  std::optional<bool> Patch::*patch;
};

// The main window's remembered position: null or [x, y]; not changed by a Patch.
struct PositionField {
  std::string_view name;
};

// Any whole number; not changed by a Patch.
struct CountField {
  std::string_view name;
  std::uint32_t Settings::*stored;
};

inline constexpr ShortcutField hotkey{"hotkey"};
inline constexpr FlagField auto_paste{"auto_paste", &Settings::auto_paste, &Patch::auto_paste};
inline constexpr NumberChoice<3> keep_days{
    "keep_days", &Settings::keep_days, &Patch::keep_days, {1, 7, 30}, 1, "Keep for 1, 7 or 30 days."};
inline constexpr TextChoice<3> quick{"quick",       &Settings::quick,
                                     &Patch::quick, {"hold", "chord", "off"},
                                     "hold",        "Choose hold Ctrl+V, Ctrl+Shift+V or off."};
// "click" is accepted and kept, and read as "sticky" (normalise).
inline constexpr TextChoice<3> quick_pick{"quick_pick",       &Settings::quick_pick,
                                          &Patch::quick_pick, {"sticky", "release", "click"},
                                          "sticky",           "Choose release or click."};
inline constexpr NumberChoice<3> quick_hold_ms{"quick_hold_ms",
                                               &Settings::quick_hold_ms,
                                               &Patch::quick_hold_ms,
                                               {250, 400, 650},
                                               400,
                                               "Choose short, normal or long."};
inline constexpr TextChoice<1> quick_at{"quick_at",       &Settings::quick_at,
                                        &Patch::quick_at, {"caret"},
                                        "caret",          "The bubble opens at the text cursor."};
inline constexpr NumberChoice<3> quick_count{
    "quick_count", &Settings::quick_count, &Patch::quick_count, {3, 5, 8}, 5, "Show 3, 5 or 8 items."};
inline constexpr TextChoice<3> quick_close{
    "quick_close",       &Settings::quick_close,
    &Patch::quick_close, {"outside", "double", "right"},
    "outside",           "Choose click outside, double-click or right-click."};
inline constexpr FlagField caret_everywhere{"caret_everywhere", &Settings::caret_everywhere,
                                            &Patch::caret_everywhere};
inline constexpr TextChoice<3> window_at{"window_at",
                                         &Settings::window_at,
                                         &Patch::window_at,
                                         {"center", "mouse", "last"},
                                         "last",
                                         "Choose centre, mouse or last place."};
inline constexpr PositionField window_pos{"window_pos"};
inline constexpr CountField rev{"rev", &Settings::rev};

// Every field in declaration order: the order of settings.json, of the view's records,
// and the order in which a patch is decoded and checked.
inline constexpr auto all =
    std::tie(hotkey, auto_paste, keep_days, quick, quick_pick, quick_hold_ms, quick_at, quick_count,
             quick_close, caret_everywhere, window_at, window_pos, rev);

// Calls f(field) for each field in declaration order while f returns true (an f that
// returns nothing visits them all). Returns whether every call went on.
template <class F>
bool for_each(F&& f) {
  return std::apply(
      [&](const auto&... field) {
        return ([&](const auto& one) {
          if constexpr (std::is_void_v<decltype(f(one))>) {
            f(one);
            return true;
          } else {
            return static_cast<bool>(f(one));
          }
        }(field) &&
                ...);
      },
      all);
}

}  // namespace larkspan::settings_fields
