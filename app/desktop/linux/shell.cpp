#include "shell.h"

#include <glib-unix.h>

#include <csignal>
#include <memory>
#include <utility>

#include "larkspan/diagnostics.h"
#include "larkspan/shortcut.h"
#include "platform/reply_text.h"
#include "screen_heads.h"
#include "window/monitor_heads.h"
#include "ui_scheme.h"

namespace larkspan::linux_backend {

namespace {

// A page's call waiting for its answer: WebKit's reply with its script context, held
// until the program answers, and let go of on the main thread.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* context) : reply_(reply), context_(context) {
    webkit_script_message_reply_ref(reply_);
    g_object_ref(context_);
  }
  ~PageReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  void answer(const platform::CommandReply& result) {
    const std::string text = platform::reply_text(result);
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

GtkShell::GtkShell() {
  // Nothing of the pages is kept on disk: no cache, no cookies, no storage.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_ui_scheme(context_);

  host_.command = [this](const std::string& label, const std::string& name, const std::string& args,
                         WebKitScriptMessageReply* reply,
                         JSCContext* context) { on_command(label, name, args, reply, context); };
  host_.event = [this](const platform::WindowEvent& event) {
    if (handlers_.window_event) handlers_.window_event(event);
  };
  // Every window's page runs in one web process: each view after the first joins it.
  host_.related_view = [this]() -> WebKitWebView* {
    for (auto& w : windows_)
      if (w->web_view() != nullptr) return w->web_view();
    return nullptr;
  };
  // A termination or interrupt signal (the session ending, a service manager, Ctrl+C in
  // a terminal) takes the same road out as Quit, in the loop rather than in a signal
  // handler: the watcher finishes its writes and the tray icon goes. Taken over from the
  // start, not when the loop begins: the watcher is already keeping copies before then,
  // and a signal in between would end the program on the spot.
  end_signals_ = {g_unix_signal_add(SIGTERM, &GtkShell::on_end_signal, this),
                  g_unix_signal_add(SIGINT, &GtkShell::on_end_signal, this)};
}

GtkShell::~GtkShell() {
  for (guint id : end_signals_) g_source_remove(id);
  for (guint id : timers_) g_source_remove(id);
  tray_.reset();
  windows_.clear();
  if (context_ != nullptr) g_object_unref(context_);
}

void GtkShell::set_handlers(platform::ShellHandlers handlers) { handlers_ = std::move(handlers); }

Status GtkShell::create_windows(const std::vector<platform::WindowConfig>& windows) {
  for (const auto& config : windows)
    windows_.push_back(std::make_unique<WebWindow>(config, context_, host_.related_view(), host_));
  return {};
}

platform::Window* GtkShell::window(std::string_view label) {
  for (auto& w : windows_) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

Result<std::vector<platform::Monitor>> GtkShell::monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return Error{"there is no display"};
  std::vector<platform::Monitor> result;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
    GdkRectangle area, work;
    gdk_monitor_get_geometry(monitor, &area);
    gdk_monitor_get_workarea(monitor, &work);
    result.push_back(
        platform::Monitor{platform::Rect{area.x * s, area.y * s, area.width * s, area.height * s},
                          platform::Rect{work.x * s, work.y * s, work.width * s, work.height * s},
                          static_cast<double>(s), static_cast<bool>(gdk_monitor_is_primary(monitor))});
  }
  return desktop::with_heads(std::move(result), xinerama_heads());
}

Result<platform::CursorPosition> GtkShell::cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return Error{"there is no display"};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return Error{"there is no pointer"};
  double x = 0, y = 0;
  gdk_device_get_position_double(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, static_cast<int>(x), static_cast<int>(y));
  int s = monitor != nullptr ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  return platform::CursorPosition{x * s, y * s};
}

Status GtkShell::create_tray(const platform::TrayConfig& tray) {
  auto icon = std::make_unique<TrayIcon>([this](std::string_view id) {
    if (handlers_.menu) handlers_.menu(id);
  });
  Status created = icon->create(tray);
  if (!created) return created;
  if (!icon->host_present()) {
    // The icon is kept: it shows up as soon as a panel starts (at sign-in the program
    // may well start first). Until then the user needs the shortcut, as with no tray.
    std::string shortcut;
    for (const auto& entry : tray.menu) {
      if (entry.id == "open" && entry.accelerator) shortcut = *entry.accelerator;
    }
    // Written as the user presses it ("Ctrl+Shift+V"), like setup's line for no tray.
    log_line("no system tray (no panel shows tray icons yet); use " + display_shortcut(shortcut) +
             " to open the window");
  }
  tray_ = std::move(icon);
  return {};
}

Result<bool> GtkShell::menu_checked(std::string_view menu_id) {
  if (!tray_) return Error{"there is no tray menu"};
  return tray_->checked(menu_id);
}

Status GtkShell::set_menu_checked(std::string_view menu_id, bool checked) {
  if (!tray_) return Error{"there is no tray menu"};
  return tray_->set_checked(menu_id, checked);
}

Status GtkShell::set_tray_tooltip(std::string_view text) {
  if (!tray_) return Error{"there is no tray"};
  tray_->set_tooltip(text);
  return {};
}

Status GtkShell::set_tray_paused(bool paused) {
  if (!tray_) return Error{"there is no tray"};
  tray_->set_paused(paused);
  return {};
}

void GtkShell::emit(std::string_view event, const nlohmann::ordered_json& payload,
                    std::optional<std::string_view> to) {
  // Serialised here, on the caller's thread; the views are touched on the main thread.
  std::string name = nlohmann::json(std::string(event)).dump();
  std::string body = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::optional<std::string> target = to ? std::optional<std::string>(std::string(*to)) : std::nullopt;
  post([this, name = std::move(name), body = std::move(body), target = std::move(target)] {
    for (auto& w : windows_) {
      if (!target || w->label() == *target) w->deliver(name, body);
    }
  });
}

void GtkShell::post(std::function<void()> task) {
  std::lock_guard lock(posted_mutex_);
  posted_.push_back(std::move(task));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkShell::run_posted, this, nullptr);
  }
}

gboolean GtkShell::run_posted(gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->posted_mutex_);
    batch.swap(self->posted_);
    self->drain_scheduled_ = false;
  }
  for (auto& task : batch) {
    if (self->ended_) break;
    task();
  }
  return G_SOURCE_REMOVE;
}

struct GtkShell::Timer {
  GtkShell* shell;
  std::function<void()> task;
  guint id = 0;
};

void GtkShell::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (ended_) return;
  auto* timer = new Timer{this, std::move(task)};
  // The source owns the timer: it is freed when the source goes, run or removed.
  timer->id = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &GtkShell::run_timer,
                                 timer, [](gpointer t) { delete static_cast<Timer*>(t); });
  timers_.insert(timer->id);
}

gboolean GtkShell::run_timer(gpointer data) {
  auto* timer = static_cast<Timer*>(data);
  timer->shell->timers_.erase(timer->id);
  timer->task();
  return G_SOURCE_REMOVE;
}

gboolean GtkShell::on_end_signal(gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (self->handlers_.quit) {
    self->handlers_.quit();
  } else {
    self->exit(0);
  }
  return G_SOURCE_CONTINUE;
}

int GtkShell::run_event_loop() {
  gtk_main();
  return exit_status_;
}

void GtkShell::exit(int status) {
  exit_status_ = status;
  ended_ = true;
  for (guint id : std::exchange(timers_, {})) g_source_remove(id);
  if (tray_) tray_->remove();
  gtk_main_quit();
}

void GtkShell::on_command(const std::string& label, const std::string& name, const std::string& args,
                          WebKitScriptMessageReply* reply, JSCContext* context) {
  auto pending = std::make_shared<PageReply>(reply, context);
  if (!handlers_.command) {
    pending->answer(Error{"The program is not ready yet."});
    return;
  }
  handlers_.command(name, args, label,
                    [pending](const platform::CommandReply& result) { pending->answer(result); });
}

}  // namespace larkspan::linux_backend
