#pragma once
// One window of the program: a GTK toplevel holding a WebKit view of one embedded page,
// created hidden with the properties the program declared for it. Every call here runs
// on the GTK main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/shell.h"
#include "resize_grips.h"

namespace larkspan::linux_backend {

// What a window reports to its shell.
struct WebWindowHost {
  // A page called a command; answer through `reply` (on the main thread).
  std::function<void(const std::string& label, std::string name, std::string args_json,
                     WebKitScriptMessageReply* reply, JSCContext* context)>
      command;
  std::function<void(const platform::WindowEvent&)> event;
  // A view whose web process a newly made view joins (nothing: start one).
  std::function<WebKitWebView*()> related_view;
};

class WebWindow : public platform::Window {
 public:
  // The view joins `related`'s web process when there is one. A window whose page is
  // made on demand has no view until set_page_wanted(true).
  WebWindow(const platform::WindowConfig& config, WebKitWebContext* context, WebKitWebView* related,
            WebWindowHost& host);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return label_; }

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
  // A window that never takes the focus is an override-redirect popup: the window
  // manager never sees it, so showing it cannot take the focus from the application in
  // front. Another window could be activated by the manager: it answers that it cannot.
  Status show_without_activation() override;
  // GTK is driven from the main thread only: the caller posts `hide` there instead.
  Status hide_from_any_thread() override { return Error{"not available on this system"}; }

  Result<bool> is_visible() override;
  Result<bool> is_focused() override;
  Result<bool> is_maximized() override;
  Result<bool> is_minimized() override;
  Result<bool> is_fullscreen() override;
  Result<platform::PhysicalPosition> outer_position() override;
  Result<platform::PhysicalSize> outer_size() override;
  Result<double> scale_factor() override;
  void set_page_wanted(bool wanted) override;

  // Hands an event to the page's listeners.
  void deliver(const std::string& event, const std::string& payload_json);

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }  // nothing while the page is not wanted

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static void on_monitors_changed(GdkScreen*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer);
  static void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_composited_changed(GdkScreen* screen, gpointer self);

  void create_view(WebKitWebView* related);
  void release_view();
  int scale() const;
  guint32 user_time() const;
  void report(platform::WindowEventKind kind, platform::PhysicalPosition position = {});

  std::string label_;
  std::string page_;
  bool focusable_ = true;
  bool focus_on_show_ = true;
  bool resizable_ = true;
  WebWindowHost& host_;
  // Known to the native side and to the script in the top frame only (page_script.h).
  std::string message_key_;
  WebKitWebContext* context_;
  GdkRGBA background_{0, 0, 0, 0};
  // A transparent window shows black where its page draws nothing unless a compositor
  // blends it: the page is told (its class "opaque") to fill the whole window then.
  bool transparent_ = false;
  gulong composited_handler_ = 0;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Over the view of a resizable window without a system frame: its resize grips.
  GtkOverlay* overlay_ = nullptr;
  std::unique_ptr<ResizeGrips> grips_;
  GdkWindowState state_ = GdkWindowState(0);
  bool have_geometry_ = false;
  int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
};

}  // namespace larkspan::linux_backend
