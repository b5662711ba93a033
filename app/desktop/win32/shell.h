#pragma once
// The Windows desktop shell: the declared windows (ShellWindow) with their web views
// (WebViewHost), the tray, monitors and pointer, events to the pages, tasks posted from
// other threads, and the message loop. Created on the main thread, which then runs
// `run_event_loop`.
#include <windows.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/shell.h"
#include "shell_window.h"
#include "tray_icon.h"
#include "web_view_host.h"

namespace larkspan::win32 {

class Win32Shell final : public platform::Shell {
 public:
  static Result<std::unique_ptr<Win32Shell>> create(WebViewHost& web);
  ~Win32Shell() override;
  Win32Shell(const Win32Shell&) = delete;
  Win32Shell& operator=(const Win32Shell&) = delete;

  void set_handlers(platform::ShellHandlers handlers) override;
  Status create_windows(const std::vector<platform::WindowConfig>& windows) override;
  platform::Window* window(std::string_view label) override;

  Result<std::vector<platform::Monitor>> monitors() override;
  Result<platform::CursorPosition> cursor_position() override;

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

  // The tray, for tests that choose menu entries without the menu on screen.
  TrayIcon* tray() { return tray_.get(); }
  // The window that receives posted tasks and the tray's messages.
  HWND message_window() const { return message_window_; }

 private:
  Win32Shell(WebViewHost& web, HICON icon) : web_(web), icon_(icon) {}
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted_tasks();
  void run_timer(UINT_PTR id);
  void on_tray_message(LPARAM lparam);

  WebViewHost& web_;
  HICON icon_;
  HICON paused_icon_ = nullptr;  // drawn at the first pause
  HWND message_window_ = nullptr;
  platform::ShellHandlers handlers_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  std::unique_ptr<TrayIcon> tray_;
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  // Set by `exit`: nothing posted or timed runs after it.
  bool ended_ = false;
  // Timers of the message window by id, main thread only.
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
};

}  // namespace larkspan::win32
