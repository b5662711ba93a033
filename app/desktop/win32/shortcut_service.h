#pragma once
// The global-shortcut service on RegisterHotKey. Its hidden message window belongs to
// the thread that creates the service (the main thread), whose message loop delivers
// WM_HOTKEY; the handler runs there, once per press (never on release or auto-repeat).
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "larkspan/services.h"
#include "larkspan/shortcut.h"

namespace larkspan::win32 {

// The virtual-key code of a canonical key name ("V", "7", "F5", "Space", ...).
std::optional<UINT> virtual_key(std::string_view key);

class HotKeyService final : public ShortcutService {
 public:
  // Creates the message window; an error when the system refuses it.
  static Result<std::unique_ptr<HotKeyService>> start();
  ~HotKeyService() override;
  HotKeyService(const HotKeyService&) = delete;
  HotKeyService& operator=(const HotKeyService&) = delete;

  Result<ShortcutValue> to_value(std::string_view spec) override;
  Status register_shortcut(const ShortcutValue& value, std::function<void()> on_press) override;
  Status unregister_shortcut(const ShortcutValue& value) override;

 private:
  explicit HotKeyService(HWND window) : window_(window) {}
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  struct Registration {
    ShortcutValue value;
    std::function<void()> on_press;
  };

  HWND window_;
  int next_id_ = 1;
  std::map<int, Registration> registrations_;
};

}  // namespace larkspan::win32
