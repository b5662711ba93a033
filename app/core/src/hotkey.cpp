#include "larkspan/hotkey.h"

#include <utility>

namespace larkspan {

Hotkey::Hotkey(ShortcutService& service, std::function<void()> on_press)
    : service_(service), on_press_(std::move(on_press)) {}

Status Hotkey::register_window_shortcut(std::string_view spec) {
  Result<ShortcutValue> value = service_.to_value(spec);
  if (!value) return value.error();

  std::lock_guard lock(mutex_);
  std::optional<Registration> previous = std::exchange(current_, std::nullopt);
  if (previous) {
    // A stale registration that cannot be removed must not keep the new one from being
    // tried; the service's refusal below tells whether the combination is still held.
    (void)service_.unregister_shortcut(previous->value);
  }

  Status registered = service_.register_shortcut(*value, on_press_);
  if (registered) {
    current_ = Registration{std::string(spec), std::move(*value)};
    return {};
  }

  if (previous && service_.register_shortcut(previous->value, on_press_)) {
    current_ = std::move(previous);
  }
  return Error{"That shortcut is already used by another app (" + registered.error().message + ")."};
}

std::optional<std::string> Hotkey::current() const {
  std::lock_guard lock(mutex_);
  if (!current_) return std::nullopt;
  return current_->spec;
}

}  // namespace larkspan
