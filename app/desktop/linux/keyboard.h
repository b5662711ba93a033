#pragma once
// Key state and synthesised key presses on X11, through the XTest extension on a
// connection of its own, so that any thread may call in (the main loop's paste and
// hide timers today).
#include <memory>
#include <mutex>

#include "platform/input.h"
#include "x11_errors.h"

namespace larkspan::linux_backend {

class XTestKeyboard : public platform::Keyboard {
 public:
  XTestKeyboard() = default;
  bool is_down(std::uint16_t vk) override;
  std::uint32_t send(std::span<const platform::KeyStroke> strokes) override;
  std::uint32_t double_click_ms() override;

 private:
  // Opened at the first use; nullptr when there is no X server.
  Display* display();
  unsigned keycode_of(std::uint16_t vk);

  std::mutex mutex_;  // one thread at a time on the connection
  std::unique_ptr<OwnDisplay> display_;
  bool has_xtest_ = false;
};

}  // namespace larkspan::linux_backend
