// The settings and site-tool commands: argument decoding here, bodies in the core
// (settings_change.h, site.h).
#include "commands/settings_commands.h"

#include "app/app.h"
#include "window/main_window.h"
#include "quick/quick_start.h"
#include "commands/command_table.h"
#include "larkspan/site.h"

namespace larkspan::desktop {

SettingsServices settings_services(App& app) {
  PlatformTraits traits = app.platform.traits;
  traits.quick_available = quick_paste_available(app);
  traits.caret_everywhere_available = static_cast<bool>(app.platform.set_desktop_accessibility);
  traits.quick_note = quick_paste_note(app);
  return SettingsServices{
      .settings = app.clip->settings,
      .hotkey = app.hotkey.get(),
      .history = app.clip->history,
      .history_file = app.clip->history_file,
      .autostart = app.platform.autostart,
      .events = app.events(),
      .on_applied = [&app](const Settings& effective) { apply_quick_settings(app, effective); },
      .traits = std::move(traits),
  };
}

namespace {

CommandResult settings_get_command(const CommandCall& call) {
  auto services = settings_services(call.app);
  return settings_get(services);
}

CommandResult settings_set_command(const CommandCall& call) {
  auto patch = call.args.object("patch");
  if (!patch) return patch.error();
  auto services = settings_services(call.app);
  return settings_set(services, *patch);
}

CommandResult autostart_set_command(const CommandCall& call) {
  auto on = call.args.boolean("on");
  if (!on) return on.error();
  auto services = settings_services(call.app);
  return autostart_set(services, *on);
}

CommandResult clip_open_command(const CommandCall& call) {
  auto id = call.args.id("id");
  if (!id) return id.error();
  auto action = call.args.text("action");
  if (!action) return action.error();
  App& app = call.app;
  // Runs on a thread of its own (starting the browser may take a moment to tell whether
  // it worked): the hide goes to the main thread.
  Result<bool> opened = clip_open(app.clip->history, app.platform.browser, *id, *action,
                                  [&app] { app.platform.shell.post([&app] { hide_main_window(app); }); });
  if (!opened) return opened.error();
  return Json(*opened);
}

}  // namespace

void register_settings_commands(CommandTable& table) {
  table.add("settings_get", settings_get_command);
  table.add("settings_set", settings_set_command);
  table.add("autostart_set", autostart_set_command);
  // Blocks while the browser starts (at most the launcher's grace period).
  table.add("clip_open", clip_open_command, CommandRuns::OnItsOwnThread);
}

}  // namespace larkspan::desktop
