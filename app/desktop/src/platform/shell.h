#pragma once
// The desktop shell: the two windows with their web views, the command bridge, events,
// the tray and the event loop. One implementation per backend (linux/, win32/, sim/).
//
// Threads. Everything here except `emit` and `post` is called on the shell's main
// thread only (the thread that runs `run_event_loop`). Code on another thread (the
// watcher, the quick-paste worker, a command that blocks) reaches the windows by
// `post`ing a function that the main thread runs in order. `emit` may be called from any
// thread; a backend forwards it to the main thread itself if its toolkit needs that.
// Timed work (the hide after a blur, the paste delay) is a timer on the main loop
// (`post_after`), never a sleeping thread.
//
// Failures. Requests whose failure does not change the outcome (show, hide, focus,
// position, always on top, ...) return a Status the program ignores; state questions
// return Result<bool> and the program counts an error as "no". A backend never throws.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "larkspan/events.h"
#include "larkspan/result.h"

namespace larkspan::platform {

// Positions and sizes are physical pixels unless a name says "logical".
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool contains(std::int64_t px, std::int64_t py) const {
    return px >= x && py >= y && px < std::int64_t{x} + width && py < std::int64_t{y} + height;
  }
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  Rect area;       // the whole screen of the monitor
  Rect work_area;  // without task bars and panels
  double scale = 1.0;
  bool primary = false;
};

// The mouse pointer, physical pixels (fractional on some systems; callers truncate).
struct CursorPosition {
  double x = 0;
  double y = 0;
};

// A window as the program declares it; the backend creates both hidden before setup.
struct WindowConfig {
  std::string label;  // "clip" or "pick"
  std::string page;   // file name inside ui/: "index.html", "pick.html"
  std::string title;
  double width = 0;  // logical pixels
  double height = 0;
  std::optional<double> min_width;  // logical pixels
  std::optional<double> min_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool focusable = true;  // false: never takes the keyboard focus
  bool focus_on_show = true;
  bool transparent = false;
  std::optional<std::string> background;  // "#rrggbb" when opaque
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool visible = false;
  // The page is loaded only while the program wants it (Window::set_page_wanted), so an
  // unused window costs no web view.
  bool page_on_demand = false;
  // The page runs nothing the program needs while its window is hidden (it draws again
  // when shown), so the shell may let the engine suspend it and give memory back then.
  bool rests_while_hidden = false;
};

// One window by label. Returned by Shell::window; lives as long as the shell.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  // Requests.
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_position(PhysicalPosition position) = 0;  // outer top-left
  virtual Status set_size(PhysicalSize size) = 0;              // outer size
  virtual Status maximize() = 0;
  virtual Status unmaximize() = 0;
  virtual Status minimize() = 0;
  virtual Status set_fullscreen(bool on) = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_skip_taskbar(bool on) = 0;
  // Starts the window manager's own move loop, driven by the held left button.
  virtual Status start_dragging() = 0;
  // Shows the window without taking the activation from the application in front, as a
  // window that never takes it (the quick-paste bubble). An error: this backend cannot;
  // the caller shows it the ordinary way.
  virtual Status show_without_activation() = 0;
  // Hides the window; unlike the other requests, callable from any thread (the
  // quick-paste worker). An error: this backend cannot; the caller posts `hide` to the
  // main thread instead.
  virtual Status hide_from_any_thread() = 0;

  // Questions; an error counts as "no" (or the caller's fallback).
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<double> scale_factor() = 0;

  // For a window declared with page_on_demand: make its page (true) or release it
  // (false). Backends whose pages cost little may keep them always.
  virtual void set_page_wanted(bool) {}
};

enum class WindowEventKind {
  Moved,  // `position` holds the new outer position
  Resized,
  CloseRequested,  // the system's close (Alt+F4, taskbar); the shell does NOT close:
                   // the handler decides (the program hides instead)
  Focused,
  Blurred,
  StateChanged,  // maximised, full screen or minimised changed, whoever changed it
  // The window's page is gone (its web engine's process ended) until PageBack: the shell
  // makes it again by itself, and meanwhile nothing in it answers.
  PageLost,
  PageBack,
  // A monitor was added, removed or rearranged (sent to every window).
  MonitorsChanged,
  Other,
};

struct WindowEvent {
  std::string label;
  WindowEventKind kind = WindowEventKind::Other;
  PhysicalPosition position;  // Moved only
};

enum class MenuEntryKind { Item, Check, Separator };

struct MenuEntry {
  std::string id;  // "open", "pause", "quit"; empty for a separator
  MenuEntryKind kind = MenuEntryKind::Item;
  std::string text;
  bool enabled = true;
  bool checked = false;
  // A shortcut spec shown beside the text ("CmdOrCtrl+Shift+V"); a backend that cannot
  // read it as an accelerator shows none.
  std::optional<std::string> accelerator;
};

struct TrayConfig {
  std::string id;       // "tray"
  std::string tooltip;  // "Larkspan"
  std::vector<MenuEntry> menu;
  bool menu_on_left_click = false;
};

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

// A command's answer: its JSON result (members in the order written), or the failure
// text the page receives.
using CommandReply = Result<nlohmann::ordered_json>;
// Carries a command's answer back to the page that called. The program calls it once,
// on the main thread: at once, or later for a command that runs on a thread of its own.
// A reply never called (the program ended first) leaves the page's call unanswered.
using ReplyTo = std::function<void(const CommandReply&)>;

// What the shell calls back into the program, always on the main thread.
struct ShellHandlers {
  // A page called a command: its name, its argument object as raw JSON text (exactly
  // what the page sent; the program parses it strictly), the label of the calling
  // window (empty when the shell cannot tell), and where the answer goes. The shell
  // only carries the call in and the answer out (as reply_text, platform/reply_text.h).
  std::function<void(std::string_view name, std::string_view args_json, std::string_view from, ReplyTo reply)>
      command;
  std::function<void(const WindowEvent&)> window_event;
  std::function<void(std::string_view menu_id)> menu;
  std::function<void(const TrayIconEvent&)> tray_icon;
  // The system asks the program to end (a termination or interrupt signal): the same
  // orderly exit as Quit. Unset: the shell ends its loop with status 0 itself.
  std::function<void()> quit;
};

class Shell : public EventSink {
 public:
  // Set before `create_windows`; the shell calls them from then on.
  virtual void set_handlers(ShellHandlers handlers) = 0;
  // Builds the application: creates the declared windows (hidden) with their web views
  // and the command bridge. An error ends the start ("could not start").
  virtual Status create_windows(const std::vector<WindowConfig>& windows) = 0;
  // The window with this label, or nullptr when there is none.
  virtual Window* window(std::string_view label) = 0;

  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual Result<CursorPosition> cursor_position() = 0;

  // The tray icon with its menu. Error texts are one line: "the tray needs the app
  // icon" when the program has no icon, or the system's reason.
  virtual Status create_tray(const TrayConfig& tray) = 0;
  // The check mark of a check entry as the system shows it now.
  virtual Result<bool> menu_checked(std::string_view menu_id) = 0;
  // Sets a check entry's mark without choosing the entry (its menu handler does not run),
  // and the icon's tooltip. Errors when there is no tray or no such entry.
  virtual Status set_menu_checked(std::string_view menu_id, bool checked) = 0;
  virtual Status set_tray_tooltip(std::string_view text) = 0;
  // The icon's paused look (the program's icon greyed and struck through, at every
  // size), or its own icon again. Errors when there is no tray.
  virtual Status set_tray_paused(bool paused) = 0;

  // EventSink::emit: to every window (`to` absent) or to the window with that label
  // (none for an empty label).
  // Any thread; failures (no window alive) are ignored.

  // Runs `task` on the main thread, after what is already queued. Any thread.
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the main thread once `delay` has passed (never earlier; later when
  // the loop is busy). Tasks due at the same moment run in the order they were set.
  // Main thread only.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Runs the event loop until `exit`; returns the exit status.
  virtual int run_event_loop() = 0;
  // Ends the event loop after the shell's own clean-up (the tray icon goes). Posted
  // tasks and timers that have not run yet never run.
  virtual void exit(int status) = 0;
};

}  // namespace larkspan::platform
