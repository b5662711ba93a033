#pragma once
// One declared window of the Windows shell: a top-level window created hidden, with the
// requests and questions the program makes of it, and the events it reports.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/shell.h"

namespace larkspan::win32 {

// "#rrggbb" as a colour; nothing for anything else.
std::optional<COLORREF> parse_colour(const std::string& text);

class ShellWindow final : public platform::Window {
 public:
  using EventHandler = std::function<void(const platform::WindowEvent&)>;

  // Registers the window class once per process.
  static Status register_class(HICON icon);
  // Creates the window hidden, sized from the config's logical size at the primary
  // monitor's scale.
  static Result<std::unique_ptr<ShellWindow>> create(const platform::WindowConfig& config,
                                                     EventHandler on_event);
  ~ShellWindow() override;
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  const std::string& label() const override { return config_.label; }
  // Set once the web view is in, so that size changes reach it.
  void on_resized(std::function<void()> handler) { on_resized_ = std::move(handler); }
  // Set once the web view is in, so that the keyboard focus reaches it.
  void on_focused(std::function<void()> handler) { on_focused_ = std::move(handler); }
  // Set once the web view is in: called with true when the window is shown, false when
  // it is hidden.
  void on_shown(std::function<void(bool)> handler) { on_shown_ = std::move(handler); }
  // The part of the client area the page fills: all of it, less a band along each edge
  // where a frameless, resizable window in its normal state has its resize grips.
  RECT page_area() const;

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
  Status hide_from_any_thread() override;

  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<bool> is_maximized() override;
  Result<bool> is_minimized() override;
  Result<bool> is_fullscreen() override;
  Result<platform::PhysicalPosition> outer_position() override;
  Result<platform::PhysicalSize> outer_size() override;
  Result<double> scale_factor() override;

 private:
  ShellWindow(platform::WindowConfig config, EventHandler on_event);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void report(platform::WindowEventKind kind);
  // The width of the resize grips now, in physical pixels (0: none).
  int grip_band() const;

  platform::WindowConfig config_;
  EventHandler on_event_;
  std::function<void()> on_resized_;
  std::function<void()> on_focused_;
  std::function<void(bool)> on_shown_;
  HWND hwnd_ = nullptr;
  HBRUSH background_ = nullptr;
  // Full screen: the style and placement to go back to.
  bool fullscreen_ = false;
  // The state last reported (WM_SIZE's kind, full screen), to report only its changes.
  WPARAM last_size_kind_ = SIZE_RESTORED;
  bool last_fullscreen_ = false;
  LONG_PTR saved_style_ = 0;
  WINDOWPLACEMENT saved_placement_{};
};

}  // namespace larkspan::win32
