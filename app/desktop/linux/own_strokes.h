#pragma once
// The key events the program itself has just injected with XTest. X11 events cannot
// carry a mark the way a Windows input record does, and every XTest event comes from
// the same XTEST device, whoever sent it. So the injecting side notes each stroke here
// just before it sends it, and the grab thread claims a matching XTEST event (same key
// code, press or release) as the program's own: the server delivers the strokes in the
// order they were sent, within moments. A stroke not claimed within `claim_window_ms`
// (dropped by the server, or its event missed) is forgotten, so a later XTEST key of
// another program is never taken for the program's own.
//
// Injectors note one at a time (the keyboard's own lock); the grab thread claims without
// any lock, so it never waits for a thread that holds one.
//
// It also tells the injecting side whether the grab thread holds the whole keyboard.
// An injected key that meets that grab is the program's own and is replayed, and a
// replay ends the grab; it is taken again at once, but keys typed in between would slip
// past. So the keyboard waits, a short while at most, until the grab is let go (at the
// release of the key that ended a hold or chose from the bubble) before it sends.
#include <array>
#include <atomic>
#include <cstdint>

namespace larkspan::linux_backend {

class OwnKeyStrokes {
 public:
  static constexpr std::int64_t claim_window_ms = 1000;

  // The injecting side, one caller at a time.
  void note(unsigned keycode, bool down, std::int64_t now_ms) {
    const std::uint64_t n = written_.load();
    Slot& slot = slots_[n % slots_.size()];
    slot.stroke.store(pack(keycode, down));
    slot.at.store(now_ms);
    written_.store(n + 1);
  }

  // The grab thread: it holds the whole keyboard (set once the server has seen the
  // grab's end, when it lets go).
  void set_keyboard_grabbed(bool grabbed) { keyboard_grabbed_.store(grabbed); }
  bool keyboard_grabbed() const { return keyboard_grabbed_.load(); }

  // The grab thread only: whether an XTEST event of `keycode` is one the program sent.
  // Strokes noted before the one it matches are passed over for good (their events
  // never came).
  bool claim(unsigned keycode, bool down, std::int64_t now_ms) {
    const std::uint64_t written = written_.load();
    std::uint64_t i =
        written > slots_.size() && read_ < written - slots_.size() ? written - slots_.size() : read_;
    for (; i < written; ++i) {
      const Slot& slot = slots_[i % slots_.size()];
      if (now_ms - slot.at.load() > claim_window_ms) continue;
      if (slot.stroke.load() == pack(keycode, down)) {
        read_ = i + 1;
        return true;
      }
    }
    return false;
  }

 private:
  static std::uint32_t pack(unsigned keycode, bool down) { return (keycode << 1) | (down ? 1u : 0u); }

  struct Slot {
    std::atomic<std::uint32_t> stroke{0};
    std::atomic<std::int64_t> at{0};
  };
  std::array<Slot, 64> slots_{};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<bool> keyboard_grabbed_{false};
  std::uint64_t read_ = 0;  // the grab thread's own
};

}  // namespace larkspan::linux_backend
