#pragma once
// The values quick paste shares between the hook procedures, the worker and the pick
// commands. Each is its own atomic, read and written with sequentially consistent
// operations and no lock around groups of them: the hook procedures run inside the
// system's input path and must never wait.
#include <atomic>
#include <cstdint>

#include "larkspan/settings.h"
#include "quick/key_record.h"

namespace larkspan::desktop::quick {

enum class QuickPhase : std::uint8_t {
  Idle = 0,
  Holding = 1,  // hold mode: Ctrl+V is down and the hold time is running
  Open = 2,     // the bubble has been asked to open or is open
};

inline constexpr std::uint8_t mode_off = 0;
inline constexpr std::uint8_t mode_hold = 1;
inline constexpr std::uint8_t mode_chord = 2;

inline constexpr std::uint8_t close_outside = 0;
inline constexpr std::uint8_t close_double = 1;
inline constexpr std::uint8_t close_right = 2;

// The four values the settings decide, as `apply_quick_settings` derives them.
struct QuickSettingsValues {
  std::uint8_t mode = mode_off;
  bool let_go = false;  // true: letting go of Ctrl chooses; false: the bubble stays open
  std::uint32_t hold_ms = 400;
  std::uint8_t close = close_outside;
  bool operator==(const QuickSettingsValues&) const = default;
};

QuickSettingsValues derive_quick_values(const Settings& effective);

struct QuickValues {
  // From the settings.
  std::atomic<std::uint8_t> mode{mode_off};
  std::atomic<bool> let_go{false};
  std::atomic<std::uint32_t> hold_ms{400};
  std::atomic<std::uint8_t> close{close_outside};

  // Runtime.
  std::atomic<std::uint8_t> phase{0};
  // The keys as the keyboard procedure saw them, and the ones it is eating. Every "is V
  // (or Ctrl) still down" question asks this, not the system's key state, which never
  // sees a swallowed key.
  KeyRecord keys;
  // The bubble's page can be shown. False while the web engine is being started again:
  // no hold starts then, so no key is held back behind a bubble nobody could see.
  std::atomic<bool> page_ready{true};
  // The backend lets a held-back press through itself when a hold ends as an ordinary
  // paste (HooksInstalled::replays_held_press): the worker presses nothing for it.
  std::atomic<bool> replays_held{false};
  // The bubble's screen rectangle, physical pixels; all zero while it is not placed.
  std::atomic<std::int32_t> bubble_left{0};
  std::atomic<std::int32_t> bubble_top{0};
  std::atomic<std::int32_t> bubble_right{0};
  std::atomic<std::int32_t> bubble_bottom{0};
  // A right press inside the bubble was swallowed: swallow its release too.
  std::atomic<bool> swallow_next_right_release{false};
  // The previous left press outside the bubble (double-click detection): the mouse
  // event's 32-bit millisecond stamp and its point.
  std::atomic<std::uint32_t> last_left_time{0};
  std::atomic<std::int32_t> last_left_x{0};
  std::atomic<std::int32_t> last_left_y{0};

  // The phase, with any value other than Idle and Holding read as Open.
  QuickPhase current_phase() const {
    const std::uint8_t p = phase.load();
    return p == 0 ? QuickPhase::Idle : p == 1 ? QuickPhase::Holding : QuickPhase::Open;
  }
  void set_phase(QuickPhase p) { phase.store(static_cast<std::uint8_t>(p)); }
  // Holding -> Open, once: settles the race between the hold time running out and the
  // V release.
  bool open_from_holding() {
    std::uint8_t expected = static_cast<std::uint8_t>(QuickPhase::Holding);
    return phase.compare_exchange_strong(expected, static_cast<std::uint8_t>(QuickPhase::Open));
  }
  // Holding -> Idle, unless the worker has just opened the bubble: the other side of
  // the same race.
  bool leave_holding() {
    std::uint8_t expected = static_cast<std::uint8_t>(QuickPhase::Holding);
    return phase.compare_exchange_strong(expected, static_cast<std::uint8_t>(QuickPhase::Idle));
  }
  // pick_fit has placed (and shown) the bubble since it last closed.
  bool bubble_placed() const {
    return bubble_left.load() != 0 || bubble_top.load() != 0 || bubble_right.load() != 0 ||
           bubble_bottom.load() != 0;
  }
  void set_bubble_rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    bubble_left.store(left);
    bubble_top.store(top);
    bubble_right.store(right);
    bubble_bottom.store(bottom);
  }
};

// Stores the four settings values, in the order mode, let-go style, hold time, close
// style, each with one atomic exchange. Nothing else changes: a phase in progress goes
// on under the new values.
void apply_quick_values(QuickValues& values, const Settings& effective);

}  // namespace larkspan::desktop::quick
