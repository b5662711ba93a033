#pragma once
// The keys as the keyboard procedure has seen them. A key the procedure swallows never
// reaches the system's key state (GetAsyncKeyState on Windows, the server's state on X11),
// so every "is it still held" question of quick paste is asked here instead: which keys
// the procedure saw go down and not yet up (the user's own and other programs' injected
// ones alike, never the program's own injections), and which of them it is eating, so
// that their auto-repeat and release are eaten too.
//
// Written only by the hook thread (the procedure), read by any thread: each word is its
// own atomic, so a reader never waits and the procedure takes no lock.
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/input.h"

namespace larkspan::desktop::quick {

class KeyRecord {
 public:
  // Exactly this code: its press seen, its release not yet.
  bool held(std::uint16_t vk) const { return test(down_, vk); }
  // As the system reads a key: the generic Ctrl, Shift and Alt codes are down when
  // either side's key is.
  bool is_down(std::uint16_t vk) const {
    return platform::reads_down(vk, [this](std::uint16_t code) { return held(code); });
  }
  // The key's press was swallowed and not replayed: the rest of that press (auto-repeat,
  // release) is swallowed too.
  bool eaten(std::uint16_t vk) const { return test(eaten_, vk); }
  // Some press is being eaten: its rest is still to come.
  bool eating_any() const {
    for (const auto& w : eaten_) {
      if (w.load() != 0) return true;
    }
    return false;
  }

  // The hook thread's side.
  void note(std::uint16_t vk, bool down) {
    set(down_, vk, down);
    if (!down) set(eaten_, vk, false);
  }
  void eat(std::uint16_t vk) { set(eaten_, vk, true); }
  // The press was let through after all: its rest goes its way too.
  void spare(std::uint16_t vk) { set(eaten_, vk, false); }
  // Forget everything (the hooks were put back after the system had removed them: the
  // releases in between were never seen).
  void clear() {
    for (auto& w : down_) w.store(0);
    for (auto& w : eaten_) w.store(0);
  }

 private:
  using Bits = std::array<std::atomic<std::uint64_t>, 4>;  // one bit per 8-bit key code

  static bool test(const Bits& bits, std::uint16_t vk) {
    if (vk > 0xFF) return false;
    return (bits[vk >> 6].load() >> (vk & 63)) & 1u;
  }
  static void set(Bits& bits, std::uint16_t vk, bool on) {
    if (vk > 0xFF) return;
    const std::uint64_t bit = std::uint64_t{1} << (vk & 63);
    if (on) {
      bits[vk >> 6].fetch_or(bit);
    } else {
      bits[vk >> 6].fetch_and(~bit);
    }
  }

  Bits down_{};
  Bits eaten_{};
};

}  // namespace larkspan::desktop::quick
