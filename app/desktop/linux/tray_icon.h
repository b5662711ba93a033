#pragma once
// The tray icon: a StatusNotifierItem through libayatana-appindicator, with the menu the
// program declares. Indicator hosts open the menu on a click; there is no separate
// left-click action in that protocol, so a middle click (the "secondary activate" of
// indicators) stands for the click that opens the main window.
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>

#include "larkspan/result.h"
#include "platform/shell.h"

// The library's own name for its type, declared here so that only tray_icon.cpp includes
// the library's header.
typedef struct _AppIndicator AppIndicator;  // NOLINT(bugprone-reserved-identifier)

namespace larkspan::linux_backend {

class TrayIcon {
 public:
  explicit TrayIcon(std::function<void(std::string_view)> on_menu);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Builds the icon and its menu. An error when the program has no icon or no tray can
  // exist in this session (no session bus); with a bus but no tray host yet the icon is
  // built anyway (it appears when a panel starts) and `host_present` tells the caller.
  Status create(const platform::TrayConfig& config);
  bool host_present() const { return host_present_; }
  Result<bool> checked(std::string_view id) const;
  // Sets the mark without running the entry's handler.
  Status set_checked(std::string_view id, bool checked);
  void set_tooltip(std::string_view text);
  // The icon's paused look (the same drawing greyed and struck through) or its own.
  void set_paused(bool paused);
  // Takes the icon off the panel before the program exits.
  void remove();

 private:
  static void on_activate(GtkMenuItem* item, gpointer self);

  std::function<void(std::string_view)> on_menu_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::map<std::string, GtkWidget*, std::less<>> items_;
  bool host_present_ = false;
};

}  // namespace larkspan::linux_backend
