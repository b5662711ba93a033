#pragma once
// The desktop shell on Linux: GTK 3 windows with WebKitGTK views of the embedded pages,
// the command bridge, events to the pages, the tray icon and the GTK main loop.
//
// Threads: everything runs on the GTK main thread. `post` and `emit` may be called from
// any thread; they queue their work for the main thread.
#include <webkit2/webkit2.h>

#include <chrono>
#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "tray_icon.h"
#include "web_window.h"

namespace larkspan::linux_backend {

class GtkShell : public platform::Shell {
 public:
  GtkShell();
  ~GtkShell() override;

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

 private:
  static gboolean run_posted(gpointer self);
  static gboolean on_end_signal(gpointer self);
  struct Timer;
  static gboolean run_timer(gpointer timer);
  void on_command(const std::string& label, const std::string& name, const std::string& args,
                  WebKitScriptMessageReply* reply, JSCContext* context);

  platform::ShellHandlers handlers_;
  WebWindowHost host_;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows_;
  std::unique_ptr<TrayIcon> tray_;
  int exit_status_ = 0;
  std::array<guint, 2> end_signals_{};  // SIGTERM's and SIGINT's sources on the main loop

  std::mutex posted_mutex_;
  std::deque<std::function<void()>> posted_;
  bool drain_scheduled_ = false;
  // Set by `exit`: nothing posted or timed runs after it.
  bool ended_ = false;
  // The timers not yet run, removed from the main loop by `exit` and the destructor.
  std::set<guint> timers_;
};

}  // namespace larkspan::linux_backend
