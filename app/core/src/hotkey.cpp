#include "larkspan/hotkey.h"

#include <utility>

#include "larkspan/shortcut.h"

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
  // The service's own words for a taken combination are not the user's: they name the
  // combination in the service's spelling. The sentence names it as the user reads it.
  if (registered.error().message.starts_with(shortcut_taken_prefix)) return Error{taken_sentence(spec)};
  return Error{"That shortcut is already used by another app (" + registered.error().message + ")."};
}

std::string Hotkey::taken_sentence(std::string_view spec) {
  return display_shortcut(spec) + " is already used by another app \u2014 pick another.";
}

std::optional<std::string> Hotkey::current() const {
  std::lock_guard lock(mutex_);
  if (!current_) return std::nullopt;
  return current_->spec;
}

}  // namespace larkspan
