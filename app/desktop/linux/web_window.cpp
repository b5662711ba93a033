#include "web_window.h"

#include "x11.h"

#include <sys/random.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "larkspan/diagnostics.h"
#include "page_script.h"
#include "platform/reply_text.h"
#include "ui_scheme.h"

namespace larkspan::linux_backend {

namespace {

Error not_realized() { return Error{"the window has no system window yet"}; }

// 128 random bits as hex, from the kernel's generator.
std::string random_key() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key.push_back(hex[b >> 4]);
    key.push_back(hex[b & 0xF]);
  }
  return key;
}

int logical(std::int64_t physical, int scale) {
  return static_cast<int>(std::floor(static_cast<double>(physical) / scale));
}

}  // namespace

WebWindow::WebWindow(const platform::WindowConfig& config, WebKitWebContext* context, WebKitWebView* related,
                     WebWindowHost& host)
    : label_(config.label),
      page_(config.page),
      focusable_(config.focusable),
      focus_on_show_(config.focus_on_show),
      resizable_(config.resizable),
      host_(host),
      message_key_(random_key()),
      context_(context) {
  // A window that must never take the keyboard focus is a popup: the window manager
  // neither focuses nor decorates it, and it stays above ordinary windows.
  window_ = GTK_WINDOW(gtk_window_new(config.focusable ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP));
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(config.width), static_cast<int>(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(config.min_width.value_or(0));
    geometry.min_height = static_cast<int>(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_deletable(window_, config.closable);
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_accept_focus(window_, config.focusable);
  gtk_window_set_focus_on_map(window_, config.focusable && config.focus_on_show);
  gtk_window_set_keep_above(window_, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window_, config.skip_taskbar);
  if (!config.focusable) {
    // Compositors draw and stack a popup of this kind like a menu: above everything,
    // without the focus and without a frame.
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_POPUP_MENU);
  } else if (!config.maximizable || !config.minimizable) {
    // Dialog-like windows get neither control from most window managers.
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_UTILITY);
  } else if (config.focusable && g_getenv("WAYLAND_DISPLAY") != nullptr) {
    // Under a Wayland compositor (through XWayland) a tiling one (sway and the other
    // wlroots ones) puts an ordinary window into a tile, blank or clipped when the tile
    // is narrow; a dialog floats at its own size, and the others place it as before.
    // X11 window managers keep the ordinary window, whose minimise they honour.
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_DIALOG);
  }

  GdkRGBA& background = background_;  // the view gets it too, whenever it is made
  if (config.transparent) {
    transparent_ = true;
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    composited_handler_ =
        g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
  } else if (!config.background || !gdk_rgba_parse(&background, config.background->c_str())) {
    background = GdkRGBA{1, 1, 1, 1};
  }
  // The window itself wears the page's background too: the view draws its first frame a
  // moment after the window maps, and the theme's light grey would flash until then.
  {
    char* colour = gdk_rgba_to_string(&background);
    std::string css = "window { background-color: " + std::string(colour) + "; }";
    g_free(colour);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                   GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(gtk_widget_get_screen(GTK_WIDGET(window_)), "monitors-changed",
                   G_CALLBACK(on_monitors_changed), this);
  // Without the system's frame nothing else resizes the window from its edges: the
  // view sits in an overlay under grips of the program's own.
  if (config.resizable && !config.decorations && config.focusable) {
    overlay_ = GTK_OVERLAY(gtk_overlay_new());
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
    gtk_widget_show(GTK_WIDGET(overlay_));
    grips_ = std::make_unique<ResizeGrips>(window_, overlay_);
  }
  gtk_widget_realize(GTK_WIDGET(window_));

  if (!config.page_on_demand) create_view(related);
}

void WebWindow::create_view(WebKitWebView* related) {
  if (view_ != nullptr) return;
  // The bridge: the shell's script interface before the page's scripts, and the message
  // handler that answers its invoke calls.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string script_text = page_script(message_key_);
  WebKitUserScript* script =
      webkit_user_script_new(script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (transparent_ && !gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window_)))) {
    // Before the page measures itself for the first time.
    WebKitUserScript* opaque = webkit_user_script_new(
        "document.addEventListener('DOMContentLoaded', () => "
        "document.documentElement.classList.add('opaque'));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, opaque);
    webkit_user_script_unref(opaque);
  }
  std::string signal = std::string("script-message-with-reply-received::") + page_message_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, page_message_handler,
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The pages are a short list and a settings panel: the processor draws them within a
  // frame. Drawn through OpenGL instead, the web process keeps a GL context, the driver
  // and, with Mesa's software renderer, LLVM's compiled shaders for as long as it lives
  // after the first showing: some 75 MB that never return while the window is hidden.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // A related view shares the other's web process instead of starting one of its own.
  view_ = related != nullptr
              ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                             "user-content-manager", content, "settings", settings, nullptr))
              : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                             "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  webkit_web_view_set_background_color(view_, &background_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_gone), this);
  // No "create" handler: a page's request for a new window gets none.

  gtk_container_add(overlay_ != nullptr ? GTK_CONTAINER(overlay_) : GTK_CONTAINER(window_),
                    GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, ui_address(page_).c_str());
}

void WebWindow::release_view() {
  if (view_ == nullptr) return;
  gtk_widget_destroy(GTK_WIDGET(view_));  // its container held the only reference
  view_ = nullptr;
}

void WebWindow::set_page_wanted(bool wanted) {
  if (wanted)
    create_view(host_.related_view ? host_.related_view() : nullptr);
  else
    release_view();
}

WebWindow::~WebWindow() {
  if (composited_handler_ != 0 && window_ != nullptr)
    g_signal_handler_disconnect(gtk_widget_get_screen(GTK_WIDGET(window_)), composited_handler_);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(GTK_WIDGET(window_)), this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }
}

int WebWindow::scale() const { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

guint32 WebWindow::user_time() const {
  // Window managers refuse to raise a window for a request without a recent time; the
  // server's current time stands for the key press or click that led here.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
  return GDK_CURRENT_TIME;
}

void WebWindow::report(platform::WindowEventKind kind, platform::PhysicalPosition position) {
  if (host_.event) host_.event(platform::WindowEvent{label_, kind, position});
}

Status WebWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  if (focusable_ && focus_on_show_) gtk_window_present_with_time(window_, user_time());
  return {};
}

Status WebWindow::show_without_activation() {
  if (focusable_) return Error{"a window that may take the focus could be activated when shown"};
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status WebWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Status WebWindow::set_focus() {
  if (!focusable_) return Error{"this window never takes the focus"};
  gtk_window_present_with_time(window_, user_time());
  return {};
}

Status WebWindow::set_position(platform::PhysicalPosition position) {
  int s = scale();
  gtk_window_move(window_, logical(position.x, s), logical(position.y, s));
  return {};
}

Status WebWindow::set_size(platform::PhysicalSize size) {
  int s = scale();
  int width = std::max(1, logical(size.width, s));
  int height = std::max(1, logical(size.height, s));
  // A window that is not resizable keeps its content's size: the view is given the size.
  // GTK also keeps such a window at its default size when it is shown again (the
  // bubble's declared 900 x 60, whatever its page measured), so that size moves too.
  if (!resizable_) {
    if (view_ != nullptr) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_set_default_size(window_, width, height);
  }
  gtk_window_resize(window_, width, height);
  return {};
}

Status WebWindow::maximize() {
  gtk_window_maximize(window_);
  return {};
}

Status WebWindow::unmaximize() {
  gtk_window_unmaximize(window_);
  return {};
}

Status WebWindow::minimize() {
  gtk_window_iconify(window_);
  return {};
}

Status WebWindow::set_fullscreen(bool on) {
  if (on)
    gtk_window_fullscreen(window_);
  else
    gtk_window_unfullscreen(window_);
  return {};
}

Status WebWindow::set_always_on_top(bool on) {
  gtk_window_set_keep_above(window_, on);
  return {};
}

Status WebWindow::set_skip_taskbar(bool on) {
  gtk_window_set_skip_taskbar_hint(window_, on);
  gtk_window_set_skip_pager_hint(window_, on);
  return {};
}

Status WebWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (pointer == nullptr) return Error{"there is no pointer"};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, 1, x, y, gtk_get_current_event_time());
  return {};
}

Result<bool> WebWindow::is_visible() {
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window_)));
}
Result<bool> WebWindow::is_focused() {
  if (gtk_window_is_active(window_)) return true;
  // While a key grab is active the toolkit counts the focus as the grab's and calls the
  // window inactive until the grab ends, even when the server has already given the
  // window the focus. The window shortcut is such a grab: a window it shows, with no
  // window manager and the pointer where the window appears, is first "blurred" by the
  // toolkit and then, were its answer trusted, hidden while the keys are still held.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk) || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
  ::Window focus = None;
  int revert_to = 0;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  XGetInputFocus(display, &focus, &revert_to);
  // Under a window manager that sends WM_TAKE_FOCUS the toolkit puts the focus on a
  // small child of the toplevel, not on the toplevel itself: walk up from the focus.
  // (The focus window may be gone by the time it is asked about: errors are trapped.)
  const ::Window own = GDK_WINDOW_XID(gdk);
  GdkDisplay* gdk_display = gdk_window_get_display(gdk);
  gdk_x11_display_error_trap_push(gdk_display);
  bool ours = false;
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 8; ++depth) {
    if (focus == own) {
      ours = true;
      break;
    }
    ::Window root = None, parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, focus, &root, &parent, &children, &count)) break;
    if (children != nullptr) XFree(children);
    if (parent == root) break;
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  return ours;
}
Result<bool> WebWindow::is_maximized() { return static_cast<bool>(gtk_window_is_maximized(window_)); }
Result<bool> WebWindow::is_minimized() { return (state_ & GDK_WINDOW_STATE_ICONIFIED) != 0; }
Result<bool> WebWindow::is_fullscreen() { return (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0; }

Result<platform::PhysicalPosition> WebWindow::outer_position() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return not_realized();
  int s = scale();
  int x = 0, y = 0;
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    x = frame.x;
    y = frame.y;
  } else {
    gtk_window_get_position(window_, &x, &y);
  }
  return platform::PhysicalPosition{x * s, y * s};
}

Result<platform::PhysicalSize> WebWindow::outer_size() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (gdk == nullptr) return not_realized();
  int s = scale();
  int width = 0, height = 0;
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    width = frame.width;
    height = frame.height;
  } else {
    gtk_window_get_size(window_, &width, &height);
  }
  return platform::PhysicalSize{static_cast<std::uint32_t>(std::max(0, width * s)),
                                static_cast<std::uint32_t>(std::max(0, height * s))};
}

Result<double> WebWindow::scale_factor() { return static_cast<double>(scale()); }

void WebWindow::deliver(const std::string& event, const std::string& payload_json) {
  if (view_ == nullptr) return;  // no page to tell: it is made fresh when wanted
  // Both parts are JSON texts, hence valid script literals; the guard covers a page that
  // is still loading.
  std::string script =
      "window.__LARKSPAN_EVENT__ && window.__LARKSPAN_EVENT__(" + event + "," + payload_json + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebWindow::on_composited_changed(GdkScreen* screen, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (self->view_ == nullptr) return;  // a page made later reads the state itself
  const std::string script = std::string("document.documentElement.classList.toggle('opaque', ") +
                             (gdk_screen_is_composited(screen) ? "false" : "true") + ");";
  webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WebWindow*>(data)->report(platform::WindowEventKind::CloseRequested);
  return TRUE;  // never destroyed by the system's close: the program decides (it hides)
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  bool moved = !self->have_geometry_ || event->x != self->last_x_ || event->y != self->last_y_;
  bool resized =
      !self->have_geometry_ || event->width != self->last_width_ || event->height != self->last_height_;
  self->have_geometry_ = true;
  self->last_x_ = event->x;
  self->last_y_ = event->y;
  self->last_width_ = event->width;
  self->last_height_ = event->height;
  int s = self->scale();
  if (moved) self->report(platform::WindowEventKind::Moved, {event->x * s, event->y * s});
  if (resized) self->report(platform::WindowEventKind::Resized);
  return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WebWindow*>(data)->report(platform::WindowEventKind::Focused);
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WebWindow*>(data)->report(platform::WindowEventKind::Blurred);
  return FALSE;
}

gboolean WebWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->state_ = event->new_window_state;
  // The window manager applies maximise and full screen when it gets to them (and F11 or
  // its own menu may change them too): the program hears of it here, after the fact.
  constexpr auto watched =
      GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED);
  if ((event->changed_mask & watched) != 0) self->report(platform::WindowEventKind::StateChanged);
  // Maximised or full screen, the window manager sizes the window: no grips.
  if (self->grips_) {
    self->grips_->set_shown((self->state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0);
  }
  return FALSE;
}

void WebWindow::on_monitors_changed(GdkScreen*, gpointer data) {
  static_cast<WebWindow*>(data)->report(platform::WindowEventKind::MonitorsChanged);
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // The views show the program's own pages and nothing else.
      if (uri != nullptr && is_ui_address(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean WebWindow::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // Clipboard, media, location, notifications: the pages need none of them.
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) {
  // The engine's own menu (Back, Forward, Reload…) has no place in these windows, and its
  // Reload would start the whole interface again.
  return TRUE;
}

void WebWindow::on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  log_line("the page of the " + self->label_ + " window stopped; loading it again");
  webkit_web_view_load_uri(view, ui_address(self->page_).c_str());
}

gboolean WebWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Each member is read on its own: a call from the program's own page whose command or
  // arguments are malformed is told so, and one without the key is no call of a page.
  auto member = [message](const char* name) -> std::optional<std::string> {
    if (!jsc_value_is_object(message)) return std::nullopt;
    JSCValue* value = jsc_value_object_get_property(message, name);
    std::optional<std::string> text;
    if (jsc_value_is_string(value)) {
      char* c = jsc_value_to_string(value);
      text = c;
      g_free(c);
    }
    g_object_unref(value);
    return text;
  };
  // Only the top frame's script knows the key, and the top frame must show one of the
  // program's own pages: a nested frame, or a page of another origin, reaches nothing.
  const std::optional<std::string> key = member("key");
  const char* uri = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
  if (key != self->message_key_ || uri == nullptr || !is_ui_address(uri)) {
    webkit_script_message_reply_return_error_message(reply, "Not a page of this program.");
    return TRUE;
  }
  std::optional<std::string> name = member("cmd");
  std::optional<std::string> args = member("args");
  if (!name || name->empty() || !args) {
    // Answered as a failed command, as the WebView2 host answers it.
    const std::string text = platform::reply_text(Error{std::string(platform::malformed_call_text)});
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
  }
  if (!self->host_.command) return FALSE;  // rejects the page's promise
  self->host_.command(self->label_, std::move(*name), std::move(*args), reply,
                      jsc_value_get_context(message));
  return TRUE;
}

}  // namespace larkspan::linux_backend
