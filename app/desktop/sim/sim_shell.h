#pragma once
// The simulator's desktop shell: windows, monitors, tray and events held in memory.
// Nothing is drawn; requests change the recorded window state and questions answer
// from it, so tests and scripts can watch what the program asked of its windows.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell.h"

namespace larkspan::sim {

// One emitted event; `to` absent means every window (see EventSink::emit).
struct SimEvent {
  std::string name;
  nlohmann::ordered_json payload;
  std::optional<std::string> to;
};

class SimWindow final : public platform::Window {
 public:
  // `monitors` are the shell's, which outlive the window.
  SimWindow(platform::WindowConfig config, const std::vector<platform::Monitor>& monitors);

  const std::string& label() const override { return config_.label; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status set_position(platform::PhysicalPosition position) override;
  Status set_size(platform::PhysicalSize size) override;
  Status maximize() override;
  Status unmaximize() override;
  Status minimize() override;
  Status set_fullscreen(bool on) override;
  Status set_always_on_top(bool on) override;
  Status set_skip_taskbar(bool on) override;
  Status start_dragging() override;
  Status show_without_activation() override;
  Status hide_from_any_thread() override { return hide(); }
  Result<bool> is_visible() override { return visible; }
  Result<bool> is_focused() override { return focused; }
  Result<bool> is_maximized() override { return maximized; }
  Result<bool> is_minimized() override { return minimized; }
  Result<bool> is_fullscreen() override { return fullscreen; }
  Result<platform::PhysicalPosition> outer_position() override { return position; }
  Result<platform::PhysicalSize> outer_size() override { return size; }
  // The scale of the monitor the window's centre is on (the primary one's when it is on
  // none), as the system reports a window's scale.
  Result<double> scale_factor() override;
  void set_page_wanted(bool wanted) override { page_loaded = wanted; }

  const platform::WindowConfig& config() const { return config_; }
  // The state as JSON, for the simulator's window requests.
  nlohmann::ordered_json state() const;

  // The recorded state; the simulator may set it directly (a user's own actions).
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool dragging = false;
  // Given the non-activating, tool-window style and shown without activation.
  bool no_activate = false;
  // Whether the window has its page: from the start, or once the program wanted it
  // (WindowConfig::page_on_demand).
  bool page_loaded = false;
  platform::PhysicalPosition position;
  platform::PhysicalSize size;

 private:
  double monitor_scale() const;

  platform::WindowConfig config_;
  const std::vector<platform::Monitor>& monitors_;
};

class SimShell final : public platform::Shell {
 public:
  SimShell();

  void set_handlers(platform::ShellHandlers handlers) override;
  Status create_windows(const std::vector<platform::WindowConfig>& windows) override;
  platform::Window* window(std::string_view label) override;
  Result<std::vector<platform::Monitor>> monitors() override { return monitors_; }
  Result<platform::CursorPosition> cursor_position() override { return cursor; }
  Status create_tray(const platform::TrayConfig& tray) override;
  Result<bool> menu_checked(std::string_view menu_id) override;
  Status set_menu_checked(std::string_view menu_id, bool checked) override;
  Status set_tray_tooltip(std::string_view text) override;
  Status set_tray_paused(bool paused) override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload,
            std::optional<std::string_view> to = std::nullopt) override;
  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  int run_event_loop() override;
  void exit(int status) override;

  // For the simulator.
  const platform::ShellHandlers& handlers() const { return handlers_; }
  SimWindow* sim_window(std::string_view label);
  // Runs every posted task, including those posted while running.
  void run_posted();
  // Lets `duration` of simulated time pass: the timers fall due one at a time in the
  // order of their due times (ties in the order they were set), each followed by what
  // it posted; the posted tasks run first.
  void advance(std::chrono::milliseconds duration);
  std::vector<SimEvent> take_events();
  const std::optional<platform::TrayConfig>& tray() const { return tray_; }
  // Whether the tray shows its paused icon.
  bool tray_paused() const { return tray_paused_; }
  // Flips a check entry as the system does when it is chosen.
  void toggle_check(std::string_view menu_id);
  std::optional<int> exit_status() const { return exit_status_; }
  // Replaces the monitors and tells every window, as a system does when one is added,
  // removed or moved.
  void set_monitors(std::vector<platform::Monitor> monitors);

  // Called for every emitted event as it is emitted, on the emitting thread (tests use
  // it to see events in order with other effects, such as file writes).
  std::function<void(const SimEvent&)> on_emit;
  // The tray is refused with this reason when set (a system without a tray).
  std::optional<std::string> refuse_tray;
  platform::CursorPosition cursor{960, 540};

 private:
  platform::ShellHandlers handlers_;
  std::map<std::string, std::unique_ptr<SimWindow>, std::less<>> windows_;
  std::vector<platform::Monitor> monitors_;
  std::optional<platform::TrayConfig> tray_;
  bool tray_paused_ = false;
  std::map<std::string, bool, std::less<>> checks_;
  std::optional<int> exit_status_;

  std::mutex mutex_;  // emit and post may come from other threads
  std::vector<SimEvent> events_;
  std::deque<std::function<void()>> posted_;
  // Simulated milliseconds since the start, and the timers by (due time, order set).
  // Main thread only.
  std::int64_t now_ = 0;
  std::uint64_t timers_set_ = 0;
  std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> timers_;
};

}  // namespace larkspan::sim
