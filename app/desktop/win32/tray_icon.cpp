#include "tray_icon.h"

#include <shellapi.h>

#include <cwchar>

#include "shortcut_text.h"
#include "system_error.h"
#include "text.h"

namespace larkspan::win32 {
namespace {

constexpr UINT tray_uid = 1;
// Menu commands are the entry's position plus one (0 means "nothing chosen").
UINT command_at(std::size_t index) { return static_cast<UINT>(index + 1); }

}  // namespace

std::wstring menu_text(const platform::MenuEntry& entry) {
  std::wstring text = widen(entry.text);
  if (entry.accelerator) {
    if (auto label = shortcut_text(*entry.accelerator)) text += L"\t" + widen(*label);
  }
  return text;
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(HWND owner, UINT callback_message, HICON icon,
                                                   const platform::TrayConfig& config) {
  if (icon == nullptr) return Error{"the tray needs the app icon"};
  std::unique_ptr<TrayIcon> tray(new TrayIcon(owner, config));
  tray->menu_ = ::CreatePopupMenu();
  if (tray->menu_ == nullptr) return Error{last_error_message()};
  for (std::size_t i = 0; i < config.menu.size(); ++i) {
    const auto& entry = config.menu[i];
    if (entry.kind == platform::MenuEntryKind::Separator) {
      ::AppendMenuW(tray->menu_, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING;
    if (!entry.enabled) flags |= MF_GRAYED;
    if (entry.kind == platform::MenuEntryKind::Check && entry.checked) flags |= MF_CHECKED;
    const std::wstring text = menu_text(entry);
    ::AppendMenuW(tray->menu_, flags, command_at(i), text.c_str());
  }

  tray->callback_message_ = callback_message;
  tray->icon_ = icon;
  if (!tray->add()) return Error{"the notification area refused the icon"};
  return tray;
}

bool TrayIcon::add() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = tray_uid;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = callback_message_;
  data.hIcon = icon_;
  std::wcsncpy(data.szTip, widen(config_.tooltip).c_str(), std::size(data.szTip) - 1);
  added_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  return added_;
}

bool TrayIcon::add_again() {
  // The notification area that held the icon is gone with the old Explorer; the new one
  // starts empty, so the icon is added, not modified.
  if (removed_) return false;
  return add();
}

TrayIcon::~TrayIcon() {
  remove();
  if (menu_ != nullptr) ::DestroyMenu(menu_);
}

void TrayIcon::remove() {
  if (!added_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = tray_uid;
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  added_ = false;
  removed_ = true;
}

std::optional<platform::TrayIconEvent> TrayIcon::event_of(LPARAM lparam) {
  using platform::ButtonState;
  using platform::MouseButton;
  using platform::TrayIconEventKind;
  switch (LOWORD(lparam)) {
    case WM_LBUTTONDOWN:
      return platform::TrayIconEvent{TrayIconEventKind::Click, MouseButton::Left, ButtonState::Down};
    case WM_LBUTTONUP:
      return platform::TrayIconEvent{TrayIconEventKind::Click, MouseButton::Left, ButtonState::Up};
    case WM_RBUTTONDOWN:
      return platform::TrayIconEvent{TrayIconEventKind::Click, MouseButton::Right, ButtonState::Down};
    case WM_RBUTTONUP:
      return platform::TrayIconEvent{TrayIconEventKind::Click, MouseButton::Right, ButtonState::Up};
    case WM_MBUTTONDOWN:
      return platform::TrayIconEvent{TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Down};
    case WM_MBUTTONUP:
      return platform::TrayIconEvent{TrayIconEventKind::Click, MouseButton::Middle, ButtonState::Up};
    case WM_LBUTTONDBLCLK:
      return platform::TrayIconEvent{TrayIconEventKind::DoubleClick, MouseButton::Left, ButtonState::Up};
    case WM_RBUTTONDBLCLK:
      return platform::TrayIconEvent{TrayIconEventKind::DoubleClick, MouseButton::Right, ButtonState::Up};
    case WM_MOUSEMOVE:
      return platform::TrayIconEvent{TrayIconEventKind::Move, MouseButton::Left, ButtonState::Up};
    default:
      return std::nullopt;
  }
}

std::optional<std::string> TrayIcon::show_menu() {
  POINT at;
  ::GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its owner is in front.
  ::SetForegroundWindow(owner_);
  const UINT command = static_cast<UINT>(
      ::TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, 0,
                       owner_, nullptr));
  ::PostMessageW(owner_, WM_NULL, 0, 0);
  return choose_command(command);
}

std::optional<std::string> TrayIcon::choose(std::string_view id) {
  const auto command = command_of(id);
  if (!command) return std::nullopt;
  return choose_command(*command);
}

std::optional<std::string> TrayIcon::choose_command(UINT command) {
  if (command == 0 || command > config_.menu.size()) return std::nullopt;
  const auto& entry = config_.menu[command - 1];
  if (entry.kind == platform::MenuEntryKind::Check) {
    // The mark belongs to the menu: it flips when the entry is chosen.
    const bool was = (::GetMenuState(menu_, command, MF_BYCOMMAND) & MF_CHECKED) != 0;
    ::CheckMenuItem(menu_, command, MF_BYCOMMAND | (was ? MF_UNCHECKED : MF_CHECKED));
  }
  return entry.id;
}

std::optional<UINT> TrayIcon::command_of(std::string_view id) const {
  for (std::size_t i = 0; i < config_.menu.size(); ++i) {
    if (config_.menu[i].id == id && config_.menu[i].kind != platform::MenuEntryKind::Separator)
      return command_at(i);
  }
  return std::nullopt;
}

Status TrayIcon::set_checked(std::string_view id, bool checked) {
  const auto command = command_of(id);
  if (!command) return Error{"no menu entry " + std::string(id)};
  if (::CheckMenuItem(menu_, *command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)) ==
      static_cast<DWORD>(-1))
    return Error{"no menu entry " + std::string(id)};
  return {};
}

Status TrayIcon::set_tooltip(std::string_view text) {
  config_.tooltip = std::string(text);
  if (!added_) return {};
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = tray_uid;
  data.uFlags = NIF_TIP;
  std::wcsncpy(data.szTip, widen(config_.tooltip).c_str(), std::size(data.szTip) - 1);
  if (!::Shell_NotifyIconW(NIM_MODIFY, &data)) return Error{"the notification area refused the new tooltip"};
  return {};
}

Status TrayIcon::set_icon(HICON icon) {
  icon_ = icon;
  if (!added_) return {};
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = tray_uid;
  data.uFlags = NIF_ICON;
  data.hIcon = icon_;
  if (!::Shell_NotifyIconW(NIM_MODIFY, &data)) return Error{"the notification area refused the new icon"};
  return {};
}

Result<bool> TrayIcon::checked(std::string_view id) const {
  const auto command = command_of(id);
  if (!command) return Error{"no menu entry " + std::string(id)};
  const UINT state = ::GetMenuState(menu_, *command, MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1)) return Error{"no menu entry " + std::string(id)};
  return (state & MF_CHECKED) != 0;
}

}  // namespace larkspan::win32
