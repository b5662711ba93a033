#include "shell.h"

#include "app_icon.h"
#include "monitors.h"
#include "system_error.h"

namespace larkspan::win32 {
namespace {

constexpr const wchar_t* message_class = L"LarkspanShellMessages";
constexpr UINT run_tasks_message = WM_APP + 1;
constexpr UINT tray_message = WM_APP + 2;

// Sent to every top-level window when Explorer (re)starts its taskbar.
UINT taskbar_created_message() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

}  // namespace

Result<std::unique_ptr<Win32Shell>> Win32Shell::create(WebViewHost& web) {
  std::unique_ptr<Win32Shell> shell(new Win32Shell(web, create_app_icon(::GetSystemMetrics(SM_CXICON))));
  if (Status registered = ShellWindow::register_class(shell->icon_); !registered) return registered.error();
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = window_procedure;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.lpszClassName = message_class;
  if (!::RegisterClassExW(&cls) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return Error{"cannot register the shell's window class: " + last_error_message()};
  }
  // A hidden top-level window rather than a message-only one: the tray's menu needs an
  // owner that can come to the front.
  shell->message_window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, message_class, L"Larkspan", WS_POPUP, 0, 0, 0,
                                             0, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (shell->message_window_ == nullptr)
    return Error{"cannot create the shell's window: " + last_error_message()};
  ::SetWindowLongPtrW(shell->message_window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell.get()));
  return shell;
}

Win32Shell::~Win32Shell() {
  tray_.reset();
  windows_.clear();
  if (message_window_ != nullptr) ::DestroyWindow(message_window_);
  if (icon_ != nullptr) ::DestroyIcon(icon_);
  if (paused_icon_ != nullptr) ::DestroyIcon(paused_icon_);
}

void Win32Shell::set_handlers(platform::ShellHandlers handlers) { handlers_ = std::move(handlers); }

Status Win32Shell::create_windows(const std::vector<platform::WindowConfig>& windows) {
  // A page gone with its engine, and back: told to the program as its window's events.
  web_.set_page_listener([this](HWND hwnd, bool alive) {
    for (auto& window : windows_) {
      if (window->hwnd() != hwnd) continue;
      platform::WindowEvent event;
      event.label = window->label();
      event.kind = alive ? platform::WindowEventKind::PageBack : platform::WindowEventKind::PageLost;
      if (handlers_.window_event) handlers_.window_event(event);
    }
  });
  for (const auto& config : windows) {
    auto created = ShellWindow::create(config, [this](const platform::WindowEvent& event) {
      if (handlers_.window_event) handlers_.window_event(event);
    });
    if (!created) return created.error();
    ShellWindow& window = **created;
    const std::string label = config.label;
    Status attached =
        web_.attach(window.hwnd(), config,
                    [this, label](std::string_view name, std::string_view args, platform::ReplyTo reply) {
                      if (!handlers_.command) return reply(Error{"no command handler"});
                      handlers_.command(name, args, label, std::move(reply));
                    });
    if (!attached) return attached.error();
    HWND hwnd = window.hwnd();
    window.on_resized([this, hwnd, &window] { web_.resized(hwnd, window.page_area()); });
    web_.resized(hwnd, window.page_area());
    window.on_focused([this, hwnd] { web_.focused(hwnd); });
    window.on_shown([this, hwnd](bool shown) { web_.visibility_changed(hwnd, shown); });
    windows_.push_back(std::move(*created));
  }
  return {};
}

platform::Window* Win32Shell::window(std::string_view label) {
  for (auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

Result<std::vector<platform::Monitor>> Win32Shell::monitors() {
  auto all = all_monitors();
  if (all.empty()) return Error{"no monitor"};
  return all;
}

Result<platform::CursorPosition> Win32Shell::cursor_position() {
  auto position = win32::cursor_position();
  if (!position) return Error{last_error_message()};
  return *position;
}

Status Win32Shell::create_tray(const platform::TrayConfig& tray) {
  auto created = TrayIcon::create(message_window_, tray_message, icon_, tray);
  if (!created) return created.error();
  tray_ = std::move(*created);
  return {};
}

Result<bool> Win32Shell::menu_checked(std::string_view menu_id) {
  if (!tray_) return Error{"there is no tray"};
  return tray_->checked(menu_id);
}

Status Win32Shell::set_menu_checked(std::string_view menu_id, bool checked) {
  if (!tray_) return Error{"there is no tray"};
  return tray_->set_checked(menu_id, checked);
}

Status Win32Shell::set_tray_tooltip(std::string_view text) {
  if (!tray_) return Error{"there is no tray"};
  return tray_->set_tooltip(text);
}

Status Win32Shell::set_tray_paused(bool paused) {
  if (!tray_) return Error{"there is no tray"};
  if (paused && paused_icon_ == nullptr) {
    paused_icon_ = create_app_icon(::GetSystemMetrics(SM_CXICON), AppIconLook::Paused);
  }
  HICON icon = paused && paused_icon_ != nullptr ? paused_icon_ : icon_;
  return tray_->set_icon(icon);
}

void Win32Shell::emit(std::string_view event, const nlohmann::ordered_json& payload,
                      std::optional<std::string_view> to) {
  // Pages live on the main thread; the event goes there with copies of its parts.
  std::optional<std::string> target;
  if (to) target = std::string(*to);
  post([this, name = std::string(event), payload, target] {
    for (auto& window : windows_) {
      if (!target || window->label() == *target) web_.emit(window->hwnd(), name, payload);
    }
  });
}

void Win32Shell::post(std::function<void()> task) {
  {
    std::lock_guard lock(tasks_mutex_);
    tasks_.push_back(std::move(task));
  }
  ::PostMessageW(message_window_, run_tasks_message, 0, 0);
}

void Win32Shell::run_posted_tasks() {
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(tasks_mutex_);
    ready.swap(tasks_);
  }
  for (auto& task : ready) {
    if (ended_) break;
    task();
  }
}

void Win32Shell::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (ended_) return;
  const UINT_PTR id = next_timer_++;
  if (::SetTimer(message_window_, id, static_cast<UINT>(delay.count()), nullptr) == 0) {
    // No timer left in the system: the task runs after what is queued instead of later.
    post(std::move(task));
    return;
  }
  timers_.emplace(id, std::move(task));
}

void Win32Shell::run_timer(UINT_PTR id) {
  ::KillTimer(message_window_, id);  // each timer fires once
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  std::function<void()> task = std::move(it->second);
  timers_.erase(it);
  task();
}

void Win32Shell::on_tray_message(LPARAM lparam) {
  if (!tray_) return;
  const UINT mouse = LOWORD(lparam);
  if (auto event = TrayIcon::event_of(lparam); event && handlers_.tray_icon) handlers_.tray_icon(*event);
  const bool opens_menu = mouse == WM_RBUTTONUP || (tray_->menu_on_left_click() && mouse == WM_LBUTTONUP);
  if (opens_menu) {
    if (auto chosen = tray_->show_menu(); chosen && handlers_.menu) handlers_.menu(*chosen);
  }
}

int Win32Shell::run_event_loop() {
  MSG message;
  int status = 0;
  for (;;) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      status = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) {
      status = 1;
      break;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return status;
}

void Win32Shell::exit(int status) {
  ended_ = true;
  for (const auto& [id, task] : timers_) ::KillTimer(message_window_, id);
  timers_.clear();
  if (tray_) tray_->remove();  // the icon goes before the process does
  ::PostQuitMessage(status);
}

LRESULT CALLBACK Win32Shell::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* shell = reinterpret_cast<Win32Shell*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (shell != nullptr) {
    if (message == run_tasks_message) {
      shell->run_posted_tasks();
      return 0;
    }
    if (message == WM_TIMER) {
      shell->run_timer(wparam);
      return 0;
    }
    if (message == tray_message) {
      shell->on_tray_message(lparam);
      return 0;
    }
    if (message == taskbar_created_message() && message != 0 && shell->tray_) {
      shell->tray_->add_again();
      return 0;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace larkspan::win32
