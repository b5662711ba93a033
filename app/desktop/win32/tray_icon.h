#pragma once
// The notification-area icon and its menu (Shell_NotifyIconW). The icon's mouse
// messages come to the owner window as `callback_message`; the owner hands them here.
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace larkspan::win32 {

// A menu entry's text with its accelerator label after a tab ("Open clipboard\tCtrl+
// Shift+V"); the text alone when there is no label or the spec cannot be read.
std::wstring menu_text(const platform::MenuEntry& entry);

class TrayIcon {
 public:
  static Result<std::unique_ptr<TrayIcon>> create(HWND owner, UINT callback_message, HICON icon,
                                                  const platform::TrayConfig& config);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Takes the icon off the notification area (at exit).
  void remove();
  // Explorer restarted (the "TaskbarCreated" message): puts the icon back, unless it was
  // taken off. Whether the notification area took it.
  bool add_again();
  // The icon's mouse message as an event; nothing for messages the program ignores.
  static std::optional<platform::TrayIconEvent> event_of(LPARAM lparam);
  // Shows the menu at the pointer and waits for a choice; the chosen entry's id, after a
  // check entry's mark has been flipped.
  std::optional<std::string> show_menu();
  // What choosing an entry does, with or without the menu on screen: a check entry's
  // mark flips. The entry's id, or nothing when there is no such entry.
  std::optional<std::string> choose(std::string_view id);
  Result<bool> checked(std::string_view id) const;
  Status set_checked(std::string_view id, bool checked);
  // Changes the tooltip of the icon on the notification area (and of a later add_again).
  Status set_tooltip(std::string_view text);
  // Changes the picture likewise; the icon stays the caller's.
  Status set_icon(HICON icon);
  bool menu_on_left_click() const { return config_.menu_on_left_click; }

 private:
  TrayIcon(HWND owner, platform::TrayConfig config) : owner_(owner), config_(std::move(config)) {}
  std::optional<UINT> command_of(std::string_view id) const;
  std::optional<std::string> choose_command(UINT command);
  bool add();

  HWND owner_;
  platform::TrayConfig config_;
  UINT callback_message_ = 0;
  HICON icon_ = nullptr;  // the shell's; lives as long as the shell
  HMENU menu_ = nullptr;
  bool added_ = false;
  bool removed_ = false;
};

}  // namespace larkspan::win32
