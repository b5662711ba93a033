#pragma once
// The events of the running program, from any thread: each goes to the windows through
// the shell, and a change or a refusal also brings the tray's tooltip up to date on the
// main thread (a save that fails or succeeds again, a copy skipped, a pause).
#include <optional>
#include <string_view>

#include "larkspan/events.h"
#include "platform/shell.h"

namespace larkspan::desktop {

class App;

class AppEvents final : public EventSink {
 public:
  AppEvents(platform::Shell& shell, App& app) : shell_(shell), app_(app) {}
  void emit(std::string_view event, const nlohmann::ordered_json& payload,
            std::optional<std::string_view> to = std::nullopt) override;

 private:
  platform::Shell& shell_;
  App& app_;
};

}  // namespace larkspan::desktop
