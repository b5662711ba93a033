#include "shortcut_service.h"

#include <array>
#include <utility>

#include "message_window.h"
#include "shortcut_text.h"
#include "system_error.h"

namespace larkspan::win32 {
namespace {

constexpr const wchar_t* window_class = L"LarkspanHotKeyWindow";

struct NamedKey {
  std::string_view name;
  UINT vk;
};

constexpr std::array<NamedKey, 15> named_keys{{
    {"Space", VK_SPACE},
    {"Backquote", VK_OEM_3},
    {"Period", VK_OEM_PERIOD},
    {"Comma", VK_OEM_COMMA},
    {"Slash", VK_OEM_2},
    {"Semicolon", VK_OEM_1},
    {"Quote", VK_OEM_7},
    {"BracketLeft", VK_OEM_4},
    {"BracketRight", VK_OEM_6},
    {"Minus", VK_OEM_MINUS},
    {"Equal", VK_OEM_PLUS},
    {"Backslash", VK_OEM_5},
    {"Insert", VK_INSERT},
    {"Delete", VK_DELETE},
    {"Tab", VK_TAB},
}};

}  // namespace

std::optional<UINT> virtual_key(std::string_view key) {
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
    return static_cast<UINT>(key[0]);  // letters and digits are their own codes
  }
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    unsigned n = 0;
    for (char c : key.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n >= 1 && n <= 24) return static_cast<UINT>(VK_F1 + n - 1);
    return std::nullopt;
  }
  for (const auto& named : named_keys) {
    if (named.name == key) return named.vk;
  }
  return std::nullopt;
}

Result<std::unique_ptr<HotKeyService>> HotKeyService::start() {
  auto window = make_message_window(window_class, window_procedure);
  if (!window) return window.error();
  std::unique_ptr<HotKeyService> service(new HotKeyService(*window));
  ::SetWindowLongPtrW(*window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(service.get()));
  return service;
}

HotKeyService::~HotKeyService() {
  for (const auto& [id, registration] : registrations_) ::UnregisterHotKey(window_, id);
  ::DestroyWindow(window_);
}

Result<ShortcutValue> HotKeyService::to_value(std::string_view spec) {
  const auto shortcut = decode_shortcut(spec);
  const auto vk = shortcut ? virtual_key(shortcut->key) : std::nullopt;
  if (!vk) return Error{"Unable to parse the shortcut " + std::string(spec)};
  ShortcutValue value;
  value.key = *vk;
  if (shortcut->ctrl_down()) value.modifiers |= MOD_CONTROL;
  if (shortcut->has(kSuper)) value.modifiers |= MOD_WIN;
  if (shortcut->has(kAlt)) value.modifiers |= MOD_ALT;
  if (shortcut->has(kShift)) value.modifiers |= MOD_SHIFT;
  value.text = shortcut_text(*shortcut);
  return value;
}

Status HotKeyService::register_shortcut(const ShortcutValue& value, std::function<void()> on_press) {
  const int id = next_id_;
  // MOD_NOREPEAT: holding the keys down is one press, not a stream of toggles.
  if (!::RegisterHotKey(window_, id, value.modifiers | MOD_NOREPEAT, value.key)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_HOTKEY_ALREADY_REGISTERED) return shortcut_taken(value);
    return Error{system_message(code)};
  }
  ++next_id_;
  registrations_[id] = Registration{value, std::move(on_press)};
  return {};
}

Status HotKeyService::unregister_shortcut(const ShortcutValue& value) {
  for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
    if (it->second.value.modifiers == value.modifiers && it->second.value.key == value.key) {
      const bool ok = ::UnregisterHotKey(window_, it->first) != FALSE;
      const DWORD code = ::GetLastError();
      registrations_.erase(it);
      if (!ok) return Error{system_message(code)};
      return {};
    }
  }
  return Error{"HotKey not registered: " + value.text};
}

LRESULT CALLBACK HotKeyService::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_HOTKEY) {
    auto* service = reinterpret_cast<HotKeyService*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (service != nullptr) {
      auto found = service->registrations_.find(static_cast<int>(wparam));
      if (found != service->registrations_.end() && found->second.on_press) {
        // A copy: the handler may re-register shortcuts, which changes the map.
        auto on_press = found->second.on_press;
        on_press();
      }
    }
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace larkspan::win32
