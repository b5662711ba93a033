// larkspan: the program on a Linux desktop (X11): GTK 3 and WebKitGTK windows, the
// CLIPBOARD selection, key grabs, an indicator in the tray.
#include "x11.h"
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run.h"
#include "autostart.h"
#include "browser_launcher.h"
#include "clipboard.h"
#include "data_folder.h"
#include "desktop_accessibility.h"
#include "desktop_notifications.h"
#include "foreground.h"
#include "http_client.h"
#include "input_hooks.h"
#include "instance_guard.h"
#include "running_elsewhere.h"
#include "keyboard.h"
#include "larkspan/clock.h"
#include "larkspan/diagnostics.h"
#include "platform/std_threads.h"
#include "selection_owner.h"
#include "session_keyboard.h"
#include "shell.h"
#include "portal_shortcuts.h"
#include "quick/quick_start.h"
#include "shortcut_service.h"
#include "wayland_clipboard.h"
#include "wayland_session.h"
#include "x11_errors.h"

namespace lb = larkspan::linux_backend;

namespace {

// Where quick paste works here, for the settings panel: X11 keys are seen only while an
// X11 window has the focus, and the caret is known only from applications that answer
// on the accessibility bus (GTK does by default; Qt and Chromium only when asked to).
constexpr const char* quick_note =
    "Quick paste works in every X11 application; in a Wayland session, in X11 applications only. "
    "Qt, Chromium, Firefox and Electron applications place the bubble at the text cursor only with "
    "accessibility switched on for them (see below); otherwise the bubble opens in the upper third of "
    "the window.";

// larkspan --quit: the running copy ends as by its Quit; this exits 0 once it has.
int quit_running_copy() {
  lb::SocketInstanceGuard instance;
  auto ended = instance.quit_running_copy();
  if (!ended) {
    std::fprintf(stderr, "larkspan: %s\n", ended.error().message.c_str());
    return 1;
  }
  if (!*ended) {
    std::fputs("larkspan: Larkspan is not running\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (larkspan::desktop::asks_to_quit(arguments)) return quit_running_copy();
  if (auto answer = larkspan::desktop::answer_command_line(arguments, /*quit_option=*/true)) {
    std::fputs(answer->out.c_str(), stdout);
    std::fputs(answer->err.c_str(), stderr);
    return answer->status;
  }
  // One copy runs: a second start tells the running copy to show its window and ends,
  // before the toolkit and the web engine are started for nothing.
  lb::SocketInstanceGuard instance;
  if (auto first = instance.claim(); first.ok() && !*first) {
    if (!instance.running_elsewhere()) return 0;
    // No window could be shown: this start did not do what was asked.
    lb::tell_running_elsewhere();
    return 1;
  }
  // Several threads hold connections of their own (clipboard, key injection); Xlib must
  // know before its first call.
  XInitThreads();
  // Key grabs, selections and XTest are X11's: under Wayland the program runs through
  // XWayland.
  gdk_set_allowed_backends("x11");
  // The windows' WM_CLASS, whatever name the program was started by: the installed
  // desktop entry's StartupWMClass names it, so that docks group the windows under it.
  g_set_prgname("larkspan");
  gdk_set_program_class("Larkspan");
  if (!gtk_init_check(&argc, &argv)) {
    larkspan::log_line("the clipboard manager could not start: no X display to open (is DISPLAY set?)");
    return 1;
  }
  lb::install_x11_error_handler();

  // In a Wayland session the compositor's clipboard is watched and written directly where
  // it lets a client do so (data control); elsewhere (GNOME, plain X11) through the X11
  // CLIPBOARD selection, which XWayland bridges.
  std::unique_ptr<lb::WaylandSession> wayland = lb::WaylandSession::connect();
  std::unique_ptr<lb::SelectionOwner> selection;
  std::unique_ptr<larkspan::ClipboardPort> clipboard;
  if (wayland && wayland->has_data_control()) {
    clipboard = std::make_unique<lb::WaylandClipboardPort>(*wayland);
  } else {
    selection = std::make_unique<lb::SelectionOwner>();
    clipboard = std::make_unique<lb::X11ClipboardPort>(*selection);
  }
  lb::GtkShell shell;
  larkspan::platform::StdThreads threads;
  larkspan::SystemClock clock;
  lb::AutostartEntry autostart;
  lb::XdgOpenLauncher browser;
  lb::CurlHttpClient http;
  // The program's own XTest keys, noted by the keyboard and known again by the hooks.
  lb::OwnKeyStrokes own_strokes;
  lb::XTestKeyboard x11_keyboard(&own_strokes);
  lb::X11InputHooks hooks(own_strokes);
  // Quick paste holds Ctrl+V back through XInput 2 grabs and presses keys with XTest;
  // where either is missing, no key is ever held back.
  const larkspan::Status quick = lb::X11InputHooks::check_available();
  if (!quick) larkspan::log_line("quick paste is not available: " + quick.error().message);
  lb::X11Foreground foreground;
  foreground.set_wayland(wayland.get());
  // Without a virtual keyboard, the desktop portal may press keys in Wayland applications.
  std::unique_ptr<lb::RemoteDesktopPortal> portal;
  if (wayland && !wayland->has_virtual_keyboard()) {
    auto folder = lb::data_folder();
    portal = std::make_unique<lb::RemoteDesktopPortal>(
        folder ? std::optional(*folder / "remote-desktop-token") : std::nullopt);
    portal->start_if_remembered();
  }
  lb::SessionKeyboard keyboard(x11_keyboard, foreground, wayland.get(), portal.get());
  std::unique_ptr<larkspan::ShortcutService> shortcuts;

  larkspan::platform::Platform platform{
      .shell = shell,
      .instance = instance,
      .threads = threads,
      .clock = clock,
      .clipboard = *clipboard,
      .autostart = autostart,
      .browser = browser,
      .http = http,
      .keyboard = keyboard,
      .hooks = hooks,
      .foreground = foreground,
      .data_folder = [] { return lb::data_folder(); },
      .start_shortcuts = {},
      .write_file = larkspan::write_atomically,
      .data_files = {},
      .offer_primary =
          [&wayland, &selection] {
            // Where it fails (another client took the clipboard at once), the paste
            // pastes whatever PRIMARY holds, as it would without the program.
            larkspan::Status offered = selection ? selection->offer_primary() : wayland->offer_primary();
            if (!offered)
              larkspan::log_line("PRIMARY could not be taken for the paste: " + offered.error().message);
          },
      .notify = lb::show_desktop_notification,
      .traits = {.paste_ready = true,
                 .paste_hint = "",
                 .mac = false,
                 .quick_available = quick.ok(),
                 .quick_note = quick.ok() ? quick_note
                               : lb::X11InputHooks::taken_elsewhere(quick)
                                   ? std::string(larkspan::desktop::quick_taken_elsewhere_note)
                                   : std::string(),
                 .shortcut_hint = ""},
      .set_desktop_accessibility = lb::set_desktop_accessibility,
  };
  platform.start_shortcuts = [&shortcuts, &platform]() -> larkspan::Result<larkspan::ShortcutService*> {
    const bool wayland = g_getenv("WAYLAND_DISPLAY") != nullptr;
    if (wayland) {
      // In a Wayland session a key grab through XWayland only sees keys typed into X11
      // windows; the desktop's own shortcut, where it offers one, works everywhere. The
      // grab holds the shortcut until the desktop has really bound it.
      std::unique_ptr<larkspan::ShortcutService> fallback;
      if (auto x11 = lb::X11ShortcutService::start()) fallback.reset(*x11);
      auto on_reach = [&platform](bool everywhere) {
        platform.traits.shortcut_hint = everywhere ? "" : lb::wayland_shortcut_hint;
      };
      if (auto portal = lb::PortalShortcutService::start(std::move(fallback), on_reach)) {
        shortcuts.reset(*portal);
        return shortcuts.get();
      }
      platform.traits.shortcut_hint = lb::wayland_shortcut_hint;
    }
    auto started = lb::X11ShortcutService::start();
    if (!started) return started.error();
    shortcuts.reset(*started);
    return shortcuts.get();
  };
  // `run` has stopped the program's threads and destroyed it; the services go next, in
  // the reverse order of their making.
  return larkspan::desktop::run(platform);
}
