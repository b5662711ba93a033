#include "app/app_events.h"

#include "app/app.h"
#include "tray/tray.h"

namespace larkspan::desktop {

void AppEvents::emit(std::string_view event, const nlohmann::ordered_json& payload,
                     std::optional<std::string_view> to) {
  shell_.emit(event, payload, to);
  if (event == "clip:changed" || event == "clip:refused") {
    App* app = &app_;
    shell_.post([app] { refresh_tray_tooltip(*app); });
  }
}

}  // namespace larkspan::desktop
