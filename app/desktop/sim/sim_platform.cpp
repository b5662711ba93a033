#include "sim_platform.h"

namespace larkspan::sim {

SimPlatform::SimPlatform(std::filesystem::path data, std::int64_t now)
    : data_folder(std::move(data)),
      clock(now),
      foreground(shell.cursor),
      platform{
          .shell = shell,
          .instance = instance,
          .threads = threads,
          .clock = clock,
          .clipboard = clipboard,
          .autostart = autostart,
          .browser = browser,
          .http = http,
          .keyboard = keyboard,
          .hooks = hooks,
          .foreground = foreground,
          .data_folder = [this]() -> Result<std::filesystem::path> { return data_folder; },
          .start_shortcuts = [this]() -> Result<ShortcutService*> {
            if (shortcut_service_error) return Error{*shortcut_service_error};
            return &shortcuts;
          },
          .write_file = files.writer(),
          .data_files = files.access(),
          .offer_primary = {},
          .notify =
              [this](std::string_view summary, std::string_view body) {
                notifications.emplace_back(std::string(summary), std::string(body));
              },
          .traits = {},
          .set_desktop_accessibility = [this](bool on) -> Status {
            desktop_accessibility.push_back(on);
            return {};
          },
      } {}

}  // namespace larkspan::sim
