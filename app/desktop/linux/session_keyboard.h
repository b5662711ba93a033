#pragma once
// Synthesised key presses on a Linux desktop, into whichever kind of application has the
// focus. XTest reaches X11 applications only (under Wayland: those of XWayland); when the
// focus is on a Wayland application (the X11 active window is None in a Wayland
// session) the keys go through the compositor's virtual keyboard instead, where it
// offers one, or else through the desktop portal's RemoteDesktop interface. Where
// neither is there, nothing is sent and the caller reports the paste as failed: XTest
// keys would reach no one, silently.
#include "foreground.h"
#include "keyboard.h"
#include "remote_desktop_portal.h"
#include "wayland_session.h"

namespace larkspan::linux_backend {

class SessionKeyboard : public platform::Keyboard {
 public:
  // `wayland`: the program's Wayland connection in a Wayland session, nullptr outside one;
  // `portal`: the RemoteDesktop portal's keyboard, used when the compositor offers no
  // virtual keyboard (may be nullptr).
  SessionKeyboard(XTestKeyboard& x11, X11Foreground& foreground, WaylandSession* wayland,
                  RemoteDesktopPortal* portal)
      : x11_(x11), foreground_(foreground), wayland_(wayland), portal_(portal) {}

  bool is_down(std::uint16_t vk) override { return x11_.is_down(vk); }
  std::uint32_t send(std::span<const platform::KeyStroke> strokes) override;
  std::uint32_t double_click_ms() override { return x11_.double_click_ms(); }

 private:
  XTestKeyboard& x11_;
  X11Foreground& foreground_;
  WaylandSession* wayland_;
  RemoteDesktopPortal* portal_;
};

// The Linux input key code of a virtual key (KEY_LEFTCTRL for the control key, …); 0 for
// a key the virtual keyboard does not press.
std::uint32_t input_code_of(std::uint16_t vk);
// The X keysym of a virtual key, as the portal takes it; 0 for one it does not press.
std::uint32_t keysym_of(std::uint16_t vk);

}  // namespace larkspan::linux_backend
