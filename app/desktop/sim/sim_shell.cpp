#include "sim_shell.h"

#include <cmath>

namespace larkspan::sim {

SimWindow::SimWindow(platform::WindowConfig config, const std::vector<platform::Monitor>& monitors)
    : config_(std::move(config)), monitors_(monitors) {
  always_on_top = config_.always_on_top;
  skip_taskbar = config_.skip_taskbar;
  visible = config_.visible;
  page_loaded = !config_.page_on_demand;
  // Created on the primary monitor, as the system does.
  size = {static_cast<std::uint32_t>(std::lround(config_.width)),
          static_cast<std::uint32_t>(std::lround(config_.height))};
}

Status SimWindow::show() {
  visible = true;
  minimized = false;
  return {};
}

Status SimWindow::hide() {
  visible = false;
  focused = false;
  return {};
}

Status SimWindow::set_focus() {
  if (!config_.focusable) return Error{"the window cannot take the focus"};
  focused = visible;
  return {};
}

Status SimWindow::set_position(platform::PhysicalPosition p) {
  position = p;
  return {};
}

Status SimWindow::set_size(platform::PhysicalSize s) {
  size = s;
  return {};
}

Status SimWindow::maximize() {
  maximized = true;
  return {};
}

Status SimWindow::unmaximize() {
  maximized = false;
  return {};
}

Status SimWindow::minimize() {
  minimized = true;
  focused = false;
  return {};
}

Status SimWindow::set_fullscreen(bool on) {
  fullscreen = on;
  return {};
}

Status SimWindow::set_always_on_top(bool on) {
  always_on_top = on;
  return {};
}

Status SimWindow::set_skip_taskbar(bool on) {
  skip_taskbar = on;
  return {};
}

Status SimWindow::start_dragging() {
  dragging = true;
  return {};
}

Status SimWindow::show_without_activation() {
  no_activate = true;
  visible = true;
  minimized = false;
  return {};
}

Result<double> SimWindow::scale_factor() { return monitor_scale(); }

double SimWindow::monitor_scale() const {
  const std::int64_t cx = std::int64_t{position.x} + size.width / 2;
  const std::int64_t cy = std::int64_t{position.y} + size.height / 2;
  for (const auto& m : monitors_) {
    if (m.area.contains(cx, cy)) return m.scale;
  }
  for (const auto& m : monitors_) {
    if (m.primary) return m.scale;
  }
  return 1.0;
}

nlohmann::ordered_json SimWindow::state() const {
  nlohmann::ordered_json s;
  s["visible"] = visible;
  s["focused"] = focused;
  s["maximized"] = maximized;
  s["minimized"] = minimized;
  s["fullscreen"] = fullscreen;
  s["always_on_top"] = always_on_top;
  s["skip_taskbar"] = skip_taskbar;
  s["x"] = position.x;
  s["y"] = position.y;
  s["width"] = size.width;
  s["height"] = size.height;
  s["scale"] = monitor_scale();
  return s;
}

SimShell::SimShell() {
  // One full-HD monitor with a 40-pixel task bar at the bottom.
  monitors_.push_back(platform::Monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true});
}

void SimShell::set_handlers(platform::ShellHandlers handlers) { handlers_ = std::move(handlers); }

Status SimShell::create_windows(const std::vector<platform::WindowConfig>& windows) {
  for (const auto& config : windows) {
    windows_.insert_or_assign(config.label, std::make_unique<SimWindow>(config, monitors_));
  }
  return {};
}

void SimShell::set_monitors(std::vector<platform::Monitor> monitors) {
  monitors_ = std::move(monitors);
  if (!handlers_.window_event) return;
  for (const auto& [label, window] : windows_) {
    handlers_.window_event(platform::WindowEvent{label, platform::WindowEventKind::MonitorsChanged, {}});
  }
}

platform::Window* SimShell::window(std::string_view label) { return sim_window(label); }

SimWindow* SimShell::sim_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Status SimShell::create_tray(const platform::TrayConfig& tray) {
  if (refuse_tray) return Error{*refuse_tray};
  tray_ = tray;
  for (const auto& entry : tray.menu) {
    if (entry.kind == platform::MenuEntryKind::Check) checks_[entry.id] = entry.checked;
  }
  return {};
}

Result<bool> SimShell::menu_checked(std::string_view menu_id) {
  auto it = checks_.find(menu_id);
  if (it == checks_.end()) return Error{"no such check entry"};
  return it->second;
}

Status SimShell::set_menu_checked(std::string_view menu_id, bool checked) {
  auto it = checks_.find(menu_id);
  if (it == checks_.end()) return Error{"no such check entry"};
  it->second = checked;
  return {};
}

Status SimShell::set_tray_tooltip(std::string_view text) {
  if (!tray_) return Error{"there is no tray"};
  tray_->tooltip = std::string(text);
  return {};
}

Status SimShell::set_tray_paused(bool paused) {
  if (!tray_) return Error{"there is no tray"};
  tray_paused_ = paused;
  return {};
}

void SimShell::toggle_check(std::string_view menu_id) {
  auto it = checks_.find(menu_id);
  if (it != checks_.end()) it->second = !it->second;
}

void SimShell::emit(std::string_view event, const nlohmann::ordered_json& payload,
                    std::optional<std::string_view> to) {
  SimEvent e{std::string(event), payload, to ? std::optional<std::string>(std::string(*to)) : std::nullopt};
  if (on_emit) on_emit(e);
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(e));
}

void SimShell::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

void SimShell::run_posted() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty() || exit_status_) return;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
  }
}

void SimShell::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (exit_status_) return;
  timers_.emplace(std::make_pair(now_ + delay.count(), timers_set_++), std::move(task));
}

void SimShell::advance(std::chrono::milliseconds duration) {
  const std::int64_t target = now_ + duration.count();
  run_posted();
  while (!timers_.empty() && timers_.begin()->first.first <= target && !exit_status_) {
    auto due = timers_.begin();
    now_ = due->first.first;
    std::function<void()> task = std::move(due->second);
    timers_.erase(due);
    task();
    run_posted();
  }
  now_ = target;
}

std::vector<SimEvent> SimShell::take_events() {
  std::lock_guard lock(mutex_);
  return std::exchange(events_, {});
}

// The simulator reads its requests itself (Simulator::serve); the shell's own loop only
// runs what was posted.
int SimShell::run_event_loop() {
  run_posted();
  return exit_status_.value_or(0);
}

void SimShell::exit(int status) {
  exit_status_ = status;
  timers_.clear();
  std::lock_guard lock(mutex_);
  posted_.clear();
}

}  // namespace larkspan::sim
