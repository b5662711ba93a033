// The tray icon, the program's permanent presence: a left click opens the main window;
// its menu opens the window, pauses and resumes capture, and quits. Built once at start
// and never rebuilt.
#include "tray/tray.h"

#include <utility>

#include "app/app.h"
#include "larkspan/save_problem.h"
#include "window/main_window.h"

namespace larkspan::desktop {

namespace {

constexpr const char* tooltip = "Larkspan";
constexpr const char* paused_tooltip = "Larkspan — capture paused";

}  // namespace

Status build_tray(App& app) {
  platform::TrayConfig tray;
  tray.id = "tray";
  tray.tooltip = tooltip;
  // The accelerator is only a label, fixed now: a later change of the shortcut shows
  // at the next start.
  tray.menu = {
      {"open", platform::MenuEntryKind::Item, "Open clipboard", true, false, app.settings().hotkey},
      {"pause", platform::MenuEntryKind::Check, "Pause capture", true, false, std::nullopt},
      {"", platform::MenuEntryKind::Separator, "", true, false, std::nullopt},
      {"quit", platform::MenuEntryKind::Item, "Quit", true, false, std::nullopt},
  };
  tray.menu_on_left_click = false;
  Status created = app.platform.shell.create_tray(tray);
  if (created) app.tray_tooltip = tooltip;
  return created;
}

void quit_program(App& app) {
  // Nothing to save: every change was saved when it was made. After the loop ends the
  // App shuts down: the watcher finishes the writes it holds.
  app.platform.shell.exit(0);
}

void on_tray_menu(App& app, std::string_view id) {
  if (id == "open") {
    open_main_window(app);
  } else if (id == "pause") {
    // The system has already flipped the mark; the mark is the truth. A mark that
    // cannot be read counts as unchecked, so capture resumes.
    auto checked = app.platform.shell.menu_checked("pause");
    const bool paused = checked.ok() && *checked;
    app.clip->history.with([&](History& history) { history.set_paused(paused); });
    show_paused_on_tray(app, paused);
    app.events().emit("clip:changed", nullptr);
  } else if (id == "quit") {
    quit_program(app);
  }
}

void show_paused_on_tray(App& app, bool paused) {
  if (!app.tray) return;
  // The window's pause and the tray's must agree: a mark left unticked while capture is
  // paused (or the reverse) tells the user the opposite of the truth.
  (void)app.platform.shell.set_menu_checked("pause", paused);
  refresh_tray_tooltip(app);
  // The icon itself, as the tooltip only shows on hovering.
  (void)app.platform.shell.set_tray_paused(paused);
}

std::string tray_tooltip(bool paused, const std::optional<std::string>& problem, std::uint32_t skipped) {
  std::string text = paused ? paused_tooltip : tooltip;
  if (problem) text += "\n" + *problem;
  if (skipped == 1) text += "\n1 copy skipped";
  if (skipped > 1) text += "\n" + std::to_string(skipped) + " copies skipped";
  return text;
}

void refresh_tray_tooltip(App& app) {
  if (!app.tray) return;
  const auto [paused, skipped] = app.clip->history.with([](const History& h) {
    return std::pair{h.paused(), h.refusals_unseen()};
  });
  std::string text = tray_tooltip(
      paused, save_problem(app.clip->history_file.save_failure(), app.clip->settings.save_failure()),
      skipped);
  if (text == app.tray_tooltip) return;
  if (app.platform.shell.set_tray_tooltip(text)) app.tray_tooltip = std::move(text);
}

void on_tray_icon(App& app, const platform::TrayIconEvent& event) {
  if (event.kind == platform::TrayIconEventKind::Click && event.button == platform::MouseButton::Left &&
      event.state == platform::ButtonState::Up) {
    open_main_window(app);
  }
}

}  // namespace larkspan::desktop
