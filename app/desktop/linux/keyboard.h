#pragma once
// Key state and synthesised key presses on X11, through the XTest extension on a
// connection of its own, so that any thread may call in (the quick-paste worker, the main
// loop's paste and hide timers).
#include <memory>
#include <mutex>

#include "own_strokes.h"
#include "platform/input.h"
#include "x11_errors.h"

namespace larkspan::linux_backend {

class XTestKeyboard : public platform::Keyboard {
 public:
  // `own`, when given, is told of every stroke before it is sent, so that the grab
  // thread knows the program's own keys (KeyEvent::ours).
  // Made on the main thread, after the toolkit has started.
  explicit XTestKeyboard(OwnKeyStrokes* own = nullptr);
  // The server's key state: the keys of every keyboard, the ones quick paste holds back
  // from the application included (a grab keeps a key from the application, not from
  // the server's state).
  bool is_down(std::uint16_t vk) override;
  // A press of a key (other than a modifier) that is already down is sent once the key
  // is up: the server drops a second press of a key that is down, and its release would
  // end the user's own press. So a paste after Ctrl was let go early, with V still held,
  // reaches the application when V comes up. Waits at most `held_key_wait_ms` in all.
  // Such a press is always followed by its release, the batch's own or one added.
  std::uint32_t send(std::span<const platform::KeyStroke> strokes) override;
  // The desktop's setting as it was at the start: the mouse procedure asks on the hook
  // thread, where the toolkit may not be called.
  std::uint32_t double_click_ms() override { return double_click_ms_; }

  static constexpr int held_key_wait_ms = 3000;
  // How long a send waits for the grab thread to let go of the keyboard.
  static constexpr int grab_wait_ms = 1000;

 private:
  // Opened at the first use; nullptr when there is no X server.
  Display* display();
  unsigned keycode_of(std::uint16_t vk);
  bool keycode_down(unsigned code);

  std::mutex mutex_;  // one thread at a time on the connection
  std::unique_ptr<OwnDisplay> display_;
  bool has_xtest_ = false;
  OwnKeyStrokes* own_ = nullptr;
  std::uint32_t double_click_ms_ = 400;
};

}  // namespace larkspan::linux_backend
