#pragma once
// The window shortcut currently registered with the global-shortcut service. Its own
// lock is held across a whole re-registration (unregister the old, register the new,
// put the old back on refusal), so two registrations never interleave.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "larkspan/result.h"
#include "larkspan/services.h"

namespace larkspan {

class Hotkey {
 public:
  // `on_press` is what every registered window shortcut calls (it toggles the main
  // window); the service calls it on the key going down only.
  Hotkey(ShortcutService& service, std::function<void()> on_press);

  Hotkey(const Hotkey&) = delete;
  Hotkey& operator=(const Hotkey&) = delete;

  // Replaces the registered window shortcut by `spec` (a canonical spec). On failure the
  // error's message is the sentence for the user: the service's description when it
  // cannot read the spec, `taken_sentence` when the system says another program holds
  // the combination, or "That shortcut is already used by another app (...)." with the
  // system's reason for any other refusal; the previous shortcut is then registered
  // again (or, if even that fails, none is active).
  Status register_window_shortcut(std::string_view spec);

  // "Ctrl+Alt+V is already used by another app — pick another.", the combination in its
  // display form.
  static std::string taken_sentence(std::string_view spec);

  // The canonical spec registered now, if any.
  std::optional<std::string> current() const;

 private:
  struct Registration {
    std::string spec;
    ShortcutValue value;
  };

  ShortcutService& service_;
  std::function<void()> on_press_;
  mutable std::mutex mutex_;
  std::optional<Registration> current_;
};

}  // namespace larkspan
