#include "shell_window.h"

#include <windowsx.h>

#include <cmath>

#include "system_error.h"
#include "text.h"
#include "window/resize_edges.h"

namespace larkspan::win32 {
namespace {

constexpr const wchar_t* window_class = L"LarkspanWindow";

Status failed(const char* what) { return Error{std::string(what) + ": " + last_error_message()}; }
Status check(BOOL ok, const char* what) { return ok ? Status{} : failed(what); }

double system_scale() {
  const UINT dpi = ::GetDpiForSystem();
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

int physical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

}  // namespace

std::optional<COLORREF> parse_colour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned value = 0;
  for (char c : text.substr(1)) {
    value <<= 4;
    if (c >= '0' && c <= '9')
      value |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      value |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      value |= static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
  }
  return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

Status ShellWindow::register_class(HICON icon) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = window_procedure;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.hIcon = icon;
  cls.hIconSm = icon;
  cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = window_class;
  if (!::RegisterClassExW(&cls) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return failed("cannot register the window class");
  }
  return {};
}

ShellWindow::ShellWindow(platform::WindowConfig config, EventHandler on_event)
    : config_(std::move(config)), on_event_(std::move(on_event)) {
  saved_placement_.length = sizeof saved_placement_;
}

ShellWindow::~ShellWindow() {
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  if (background_ != nullptr) ::DeleteObject(background_);
}

Result<std::unique_ptr<ShellWindow>> ShellWindow::create(const platform::WindowConfig& config,
                                                         EventHandler on_event) {
  std::unique_ptr<ShellWindow> window(new ShellWindow(config, std::move(on_event)));
  DWORD style = config.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_SYSMENU;
  if (!config.decorations && config.minimizable) style |= WS_MINIMIZEBOX;
  if (!config.decorations && config.maximizable) style |= WS_MAXIMIZEBOX;
  if (!config.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  if (!config.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!config.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  DWORD ex_style = 0;
  if (config.always_on_top) ex_style |= WS_EX_TOPMOST;
  if (config.skip_taskbar) ex_style |= WS_EX_TOOLWINDOW;
  // A window that never takes the keyboard: shown without activation, no taskbar button.
  if (!config.focusable) ex_style |= WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;

  const double scale = system_scale();
  const int width = physical(config.width, scale);
  const int height = physical(config.height, scale);
  // Placed by the program before it is first shown.
  const int x = CW_USEDEFAULT;
  const int y = CW_USEDEFAULT;
  if (!config.transparent && config.background) {
    if (auto colour = parse_colour(*config.background)) window->background_ = ::CreateSolidBrush(*colour);
  }
  const std::wstring title = widen(config.title);
  window->hwnd_ = ::CreateWindowExW(ex_style, window_class, title.c_str(), style, x, y, width, height,
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), window.get());
  if (window->hwnd_ == nullptr)
    return Error{"cannot create the window " + config.label + ": " + last_error_message()};
  return window;
}

int ShellWindow::grip_band() const {
  if (!config_.resizable || config_.decorations || !config_.focusable) return 0;
  if (fullscreen_ || ::IsZoomed(hwnd_) || ::IsIconic(hwnd_)) return 0;
  const UINT dpi = ::GetDpiForWindow(hwnd_);
  return physical(desktop::resize_band, dpi > 0 ? dpi / 96.0 : system_scale());
}

RECT ShellWindow::page_area() const {
  RECT area{};
  ::GetClientRect(hwnd_, &area);
  // The page leaves the bands to the window itself, which answers the system's hit test
  // there (WM_NCHITTEST) with the edge to resize from.
  if (const int band = grip_band();
      band > 0 && area.right - area.left > 2 * band && area.bottom - area.top > 2 * band) {
    ::InflateRect(&area, -band, -band);
  }
  return area;
}

void ShellWindow::report(platform::WindowEventKind kind) {
  if (!on_event_) return;
  platform::WindowEvent event;
  event.label = config_.label;
  event.kind = kind;
  if (kind == platform::WindowEventKind::Moved) {
    RECT r;
    if (::GetWindowRect(hwnd_, &r)) event.position = {r.left, r.top};
  }
  on_event_(event);
}

LRESULT CALLBACK ShellWindow::window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created->lpCreateParams));
  }
  auto* window = reinterpret_cast<ShellWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr || window->hwnd_ != hwnd) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return window->handle(message, wparam, lparam);
}

LRESULT ShellWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      // The program decides (it hides); the window is never destroyed by a close.
      report(platform::WindowEventKind::CloseRequested);
      return 0;
    case WM_MOVE:
      report(platform::WindowEventKind::Moved);
      break;
    case WM_SIZE:
      if (on_resized_) on_resized_();
      report(platform::WindowEventKind::Resized);
      // Maximised, minimised or back: full screen is this window's own doing and comes
      // with a size change too.
      if (wparam != last_size_kind_ || fullscreen_ != last_fullscreen_) {
        last_size_kind_ = wparam;
        last_fullscreen_ = fullscreen_;
        report(platform::WindowEventKind::StateChanged);
      }
      break;
    case WM_NCHITTEST: {
      const int band = grip_band();
      RECT r;
      if (band <= 0 || !::GetWindowRect(hwnd_, &r)) break;
      const UINT dpi = ::GetDpiForWindow(hwnd_);
      const double scale = dpi > 0 ? dpi / 96.0 : system_scale();
      using desktop::ResizeEdge;
      switch (desktop::resize_edge_at(GET_X_LPARAM(lparam) - r.left, GET_Y_LPARAM(lparam) - r.top,
                                      r.right - r.left, r.bottom - r.top, band,
                                      physical(desktop::resize_corner, scale))) {
        case ResizeEdge::Left:
          return HTLEFT;
        case ResizeEdge::Right:
          return HTRIGHT;
        case ResizeEdge::Top:
          return HTTOP;
        case ResizeEdge::Bottom:
          return HTBOTTOM;
        case ResizeEdge::TopLeft:
          return HTTOPLEFT;
        case ResizeEdge::TopRight:
          return HTTOPRIGHT;
        case ResizeEdge::BottomLeft:
          return HTBOTTOMLEFT;
        case ResizeEdge::BottomRight:
          return HTBOTTOMRIGHT;
        case ResizeEdge::None:
          break;
      }
      break;
    }
    case WM_DISPLAYCHANGE:
      report(platform::WindowEventKind::MonitorsChanged);
      break;
    case WM_ACTIVATE:
      report(LOWORD(wparam) == WA_INACTIVE ? platform::WindowEventKind::Blurred
                                           : platform::WindowEventKind::Focused);
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the system's suggestion keeps the window's
      // logical size and its place under the pointer.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFOCUS:
      if (on_focused_) on_focused_();
      break;
    case WM_SHOWWINDOW:
      // Sent for ShowWindow (also when queued from another thread), not for minimising.
      if (on_shown_) on_shown_(wparam != FALSE);
      break;
    case WM_MOUSEACTIVATE:
      if (!config_.focusable) return MA_NOACTIVATE;
      break;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The least size is logical: in physical pixels it follows the monitor's scale.
      const UINT dpi = ::GetDpiForWindow(hwnd_);
      const double scale = dpi > 0 ? dpi / 96.0 : system_scale();
      if (config_.min_width) info->ptMinTrackSize.x = physical(*config_.min_width, scale);
      if (config_.min_height) info->ptMinTrackSize.y = physical(*config_.min_height, scale);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      ::GetClientRect(hwnd_, &r);
      if (background_ != nullptr) ::FillRect(reinterpret_cast<HDC>(wparam), &r, background_);
      return 1;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

Status ShellWindow::show() {
  const bool activate = config_.focusable && config_.focus_on_show;
  ::ShowWindow(hwnd_, activate ? SW_SHOW : SW_SHOWNOACTIVATE);
  return {};
}

Status ShellWindow::hide() {
  ::ShowWindow(hwnd_, SW_HIDE);
  return {};
}

Status ShellWindow::set_focus() {
  if (!config_.focusable) return Error{"the window " + config_.label + " does not take the focus"};
  if (::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
  return check(::SetForegroundWindow(hwnd_), "cannot focus the window");
}

Status ShellWindow::set_position(platform::PhysicalPosition position) {
  return check(::SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE),
               "cannot move the window");
}

Status ShellWindow::set_size(platform::PhysicalSize size) {
  return check(::SetWindowPos(hwnd_, nullptr, 0, 0, static_cast<int>(size.width),
                              static_cast<int>(size.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE),
               "cannot resize the window");
}

Status ShellWindow::maximize() {
  ::ShowWindow(hwnd_, SW_MAXIMIZE);
  return {};
}

Status ShellWindow::unmaximize() {
  ::ShowWindow(hwnd_, SW_RESTORE);
  return {};
}

Status ShellWindow::minimize() {
  ::ShowWindow(hwnd_, SW_MINIMIZE);
  return {};
}

Status ShellWindow::set_fullscreen(bool on) {
  if (on == fullscreen_) return {};
  if (on) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetWindowPlacement(hwnd_, &saved_placement_) ||
        !::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) {
      return failed("cannot enter full screen");
    }
    saved_style_ = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE,
                        (saved_style_ & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW)) | WS_POPUP);
    const RECT& m = info.rcMonitor;
    fullscreen_ = true;  // before the size changes, so that WM_SIZE reports it
    ::SetWindowPos(hwnd_, nullptr, m.left, m.top, m.right - m.left, m.bottom - m.top,
                   SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  } else {
    fullscreen_ = false;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, saved_style_);
    ::SetWindowPlacement(hwnd_, &saved_placement_);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  }
  return {};
}

Status ShellWindow::set_always_on_top(bool on) {
  return check(::SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                              SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE),
               "cannot change always on top");
}

Status ShellWindow::set_skip_taskbar(bool on) {
  LONG_PTR ex = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  if (on) {
    ex = (ex | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW);
  } else {
    ex = (ex | WS_EX_APPWINDOW) & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW);
  }
  ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex);
  // The taskbar looks at the style when the window is shown; a visible window is shown
  // again for the change to take.
  if (::IsWindowVisible(hwnd_)) {
    ::ShowWindow(hwnd_, SW_HIDE);
    ::ShowWindow(hwnd_, SW_SHOWNA);
  }
  return {};
}

Status ShellWindow::start_dragging() {
  POINT cursor;
  if (!::GetCursorPos(&cursor)) return failed("cannot start moving the window");
  ::ReleaseCapture();
  // The window manager's own move loop, as if the title bar had been pressed.
  return check(::PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y)),
               "cannot start moving the window");
}

Status ShellWindow::show_without_activation() {
  // Never activated, not even by a click: the application the user types in keeps the
  // keyboard while the bubble is open.
  const LONG_PTR ex = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW);
  ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  return {};
}

Status ShellWindow::hide_from_any_thread() {
  // Queued to the window's own thread; safe from the quick-paste worker.
  ::ShowWindowAsync(hwnd_, SW_HIDE);
  return {};
}

Result<bool> ShellWindow::is_visible() { return ::IsWindowVisible(hwnd_) != FALSE; }
Result<bool> ShellWindow::is_focused() { return ::GetForegroundWindow() == hwnd_; }
Result<bool> ShellWindow::is_maximized() { return ::IsZoomed(hwnd_) != FALSE; }
Result<bool> ShellWindow::is_minimized() { return ::IsIconic(hwnd_) != FALSE; }
Result<bool> ShellWindow::is_fullscreen() { return fullscreen_; }

Result<platform::PhysicalPosition> ShellWindow::outer_position() {
  RECT r;
  if (!::GetWindowRect(hwnd_, &r)) return Error{last_error_message()};
  return platform::PhysicalPosition{r.left, r.top};
}

Result<platform::PhysicalSize> ShellWindow::outer_size() {
  RECT r;
  if (!::GetWindowRect(hwnd_, &r)) return Error{last_error_message()};
  return platform::PhysicalSize{static_cast<std::uint32_t>(r.right - r.left),
                                static_cast<std::uint32_t>(r.bottom - r.top)};
}

Result<double> ShellWindow::scale_factor() {
  const UINT dpi = ::GetDpiForWindow(hwnd_);
  if (dpi == 0) return Error{"the window's scale is unknown"};
  return dpi / 96.0;
}

}  // namespace larkspan::win32
