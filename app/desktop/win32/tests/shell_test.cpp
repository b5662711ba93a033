#include "shell.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "message_pump.h"
#include "monitors.h"

namespace larkspan::win32 {
namespace {

using platform::WindowEventKind;
using testing::pump_until;

// Stands in for the web engine: remembers the bridges and the events delivered.
class RecordingWebViewHost final : public WebViewHost {
 public:
  Status attach(HWND window, const platform::WindowConfig& config, CommandBridge bridge) override {
    bridges[config.label] = std::move(bridge);
    labels[window] = config.label;
    return {};
  }
  void resized(HWND, const RECT&) override {}
  void visibility_changed(HWND window, bool shown) override {
    visibility.push_back(labels[window] + (shown ? " shown" : " hidden"));
  }
  void emit(HWND window, std::string_view event, const nlohmann::ordered_json& payload) override {
    events.push_back(labels[window] + " " + std::string(event) + " " + payload.dump());
    emitted_on = ::GetCurrentThreadId();
  }
  std::map<std::string, CommandBridge> bridges;
  std::map<HWND, std::string> labels;
  std::vector<std::string> events;
  std::vector<std::string> visibility;
  DWORD emitted_on = 0;
};

platform::WindowConfig main_config() {
  platform::WindowConfig c;
  c.label = "clip";
  c.page = "index.html";
  c.title = "Larkspan";
  c.width = 420;
  c.height = 540;
  c.min_width = 360;
  c.min_height = 420;
  c.decorations = false;
  c.background = "#121212";
  c.always_on_top = true;
  c.skip_taskbar = true;
  c.shadow = false;
  return c;
}

platform::WindowConfig bubble_config() {
  platform::WindowConfig c;
  c.label = "pick";
  c.page = "pick.html";
  c.title = "Larkspan \xe2\x80\x94 Quick paste";
  c.width = 900;
  c.height = 60;
  c.resizable = false;
  c.maximizable = false;
  c.decorations = false;
  c.transparent = true;
  c.focusable = false;
  c.focus_on_show = false;
  c.always_on_top = true;
  c.skip_taskbar = true;
  return c;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = Win32Shell::create(web);
    ASSERT_TRUE(created);
    shell = std::move(*created);
    platform::ShellHandlers handlers;
    handlers.window_event = [this](const platform::WindowEvent& e) { events.push_back(e); };
    handlers.command = [this](std::string_view name, std::string_view args, std::string_view from,
                              platform::ReplyTo reply) {
      commands.push_back(std::string(from) + " " + std::string(name) + " " + std::string(args));
      reply(nlohmann::ordered_json(true));
    };
    handlers.menu = [this](std::string_view id) { menu_choices.emplace_back(id); };
    handlers.tray_icon = [this](const platform::TrayIconEvent& e) { tray_events.push_back(e); };
    shell->set_handlers(handlers);
    ASSERT_TRUE(shell->create_windows({main_config(), bubble_config()}));
  }
  bool saw(WindowEventKind kind) {
    for (const auto& e : events)
      if (e.kind == kind && e.label == "clip") return true;
    return false;
  }

  RecordingWebViewHost web;
  std::unique_ptr<Win32Shell> shell;
  std::vector<platform::WindowEvent> events;
  std::vector<std::string> commands;
  std::vector<std::string> menu_choices;
  std::vector<platform::TrayIconEvent> tray_events;
};

TEST_F(ShellTest, DeclaredWindowsStartHiddenAndFollowRequests) {
  auto* clip = shell->window("clip");
  auto* pick = shell->window("pick");
  ASSERT_TRUE(clip && pick);
  EXPECT_EQ(shell->window("other"), nullptr);
  EXPECT_EQ(clip->is_visible().value(), false);
  EXPECT_EQ(pick->is_visible().value(), false);
  EXPECT_EQ(clip->outer_size().value(), (platform::PhysicalSize{420, 540}));  // scale 1 under test
  EXPECT_EQ(clip->scale_factor().value(), 1.0);

  ASSERT_TRUE(clip->set_position({40, 50}));
  EXPECT_EQ(clip->outer_position().value(), (platform::PhysicalPosition{40, 50}));
  ASSERT_TRUE(clip->set_size({500, 600}));
  EXPECT_EQ(clip->outer_size().value(), (platform::PhysicalSize{500, 600}));

  ASSERT_TRUE(clip->show());
  EXPECT_TRUE(clip->is_visible().value());
  ASSERT_TRUE(clip->hide());
  EXPECT_FALSE(clip->is_visible().value());
  // The page's host hears of both (it lets a hidden page rest).
  EXPECT_EQ(web.visibility, (std::vector<std::string>{"clip shown", "clip hidden"}));

  auto* hwnd = static_cast<ShellWindow*>(clip)->hwnd();
  EXPECT_NE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  ASSERT_TRUE(clip->set_always_on_top(false));
  EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  ASSERT_TRUE(clip->set_skip_taskbar(false));
  EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  ASSERT_TRUE(clip->set_skip_taskbar(true));
  EXPECT_NE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);

  // The bubble never takes the keyboard.
  auto* pick_hwnd = static_cast<ShellWindow*>(pick)->hwnd();
  EXPECT_NE(::GetWindowLongPtrW(pick_hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);
  EXPECT_FALSE(pick->set_focus());
}

TEST_F(ShellTest, TheBubbleShowsWithoutActivationAndHidesFromAnotherThread) {
  auto* clip = shell->window("clip");
  auto* pick = shell->window("pick");
  ASSERT_TRUE(clip->show());
  ASSERT_TRUE(clip->set_focus());
  auto* clip_hwnd = static_cast<ShellWindow*>(clip)->hwnd();
  auto* pick_hwnd = static_cast<ShellWindow*>(pick)->hwnd();
  ASSERT_TRUE(pump_until([&] { return ::GetForegroundWindow() == clip_hwnd; }));

  ASSERT_TRUE(pick->show_without_activation());
  EXPECT_TRUE(pick->is_visible().value());
  const LONG_PTR ex = ::GetWindowLongPtrW(pick_hwnd, GWL_EXSTYLE);
  EXPECT_NE(ex & WS_EX_NOACTIVATE, 0);
  EXPECT_NE(ex & WS_EX_TOOLWINDOW, 0);
  testing::pump_for(100);
  EXPECT_EQ(::GetForegroundWindow(), clip_hwnd) << "the window in front keeps the keyboard";

  std::thread([pick] { EXPECT_TRUE(pick->hide_from_any_thread()); }).join();
  EXPECT_TRUE(pump_until([&] { return !pick->is_visible().value(); }));
  // A hide queued from another thread reaches the host too, on the window's thread.
  EXPECT_EQ(web.visibility.back(), "pick hidden");
}

TEST_F(ShellTest, FullScreenCoversTheMonitorAndComesBack) {
  auto* clip = shell->window("clip");
  ASSERT_TRUE(clip->set_position({30, 30}));
  ASSERT_TRUE(clip->show());
  ASSERT_TRUE(clip->set_fullscreen(true));
  EXPECT_TRUE(clip->is_fullscreen().value());
  const auto area = shell->monitors().value().front().area;
  EXPECT_EQ(clip->outer_position().value(), (platform::PhysicalPosition{area.x, area.y}));
  EXPECT_EQ(clip->outer_size().value(), (platform::PhysicalSize{static_cast<std::uint32_t>(area.width),
                                                                static_cast<std::uint32_t>(area.height)}));
  ASSERT_TRUE(clip->set_fullscreen(false));
  EXPECT_FALSE(clip->is_fullscreen().value());
  EXPECT_EQ(clip->outer_position().value(), (platform::PhysicalPosition{30, 30}));
  EXPECT_EQ(clip->outer_size().value(), (platform::PhysicalSize{420, 540}));

  ASSERT_TRUE(clip->maximize());
  EXPECT_TRUE(clip->is_maximized().value());
  ASSERT_TRUE(clip->unmaximize());
  EXPECT_FALSE(clip->is_maximized().value());
  ASSERT_TRUE(clip->minimize());
  EXPECT_TRUE(clip->is_minimized().value());
}

TEST_F(ShellTest, ReportsMovesAndCloseRequestsWithoutClosing) {
  auto* clip = shell->window("clip");
  auto hwnd = static_cast<ShellWindow*>(clip)->hwnd();
  events.clear();
  ASSERT_TRUE(clip->set_position({77, 88}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, WindowEventKind::Moved);
  EXPECT_EQ(events.back().position, (platform::PhysicalPosition{77, 88}));

  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(saw(WindowEventKind::CloseRequested));
  EXPECT_TRUE(::IsWindow(hwnd));
}

TEST_F(ShellTest, PostedTasksAndEventsRunOnTheMainThreadUntilExit) {
  const DWORD main_thread = ::GetCurrentThreadId();
  DWORD ran_on = 0;
  std::thread([&] {
    shell->emit("clip:changed", nullptr);
    shell->emit("pick:show", {{"sel", 0}}, "pick");
    shell->post([&] { ran_on = ::GetCurrentThreadId(); });
    shell->post([&] { shell->exit(7); });
  }).join();
  EXPECT_EQ(shell->run_event_loop(), 7);
  EXPECT_EQ(ran_on, main_thread);
  EXPECT_EQ(web.emitted_on, main_thread);
  EXPECT_EQ(web.events, (std::vector<std::string>{"clip clip:changed null", "pick clip:changed null",
                                                  "pick pick:show {\"sel\":0}"}));
}

TEST_F(ShellTest, TimersRunOnceInTurnAndNoneAfterExit) {
  using std::chrono::milliseconds;
  std::vector<std::string> ran;
  bool late = false;
  shell->post_after(milliseconds(10), [&] {
    ran.push_back("first");
    shell->post_after(milliseconds(0), [&] {
      ran.push_back("second");
      shell->post_after(milliseconds(0), [&] { late = true; });
      shell->exit(3);
    });
  });
  EXPECT_EQ(shell->run_event_loop(), 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  shell->post_after(milliseconds(0), [&] { late = true; });
  testing::pump_for(100);
  EXPECT_FALSE(late) << "a timer set before or after exit never runs";
}

TEST_F(ShellTest, PagesCommandsReachTheHandlerWithTheirWindowsLabel) {
  std::optional<platform::CommandReply> reply;
  web.bridges["pick"]("pick_fit", R"({"w":300,"h":40})", [&](const platform::CommandReply& r) { reply = r; });
  ASSERT_TRUE(reply && *reply);
  EXPECT_EQ(**reply, true);
  EXPECT_EQ(commands, (std::vector<std::string>{R"(pick pick_fit {"w":300,"h":40})"}));
}

// Stands in for the web engine's own window inside a shell window: counts the clicks
// it gets and passes everything else on as a child window does.
std::atomic<int> view_clicks{0};
LRESULT CALLBACK view_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN) ++view_clicks;
  return ::DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(ShellTest, AClickOnTheBubbleReachesItsPageWithoutTakingTheFocus) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = view_procedure;
  cls.hInstance = ::GetModuleHandleW(nullptr);
  cls.lpszClassName = L"LarkspanTestView";
  ::RegisterClassExW(&cls);

  // The application the user is typing in.
  HWND other = ::CreateWindowExW(0, L"STATIC", L"editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 400, 300,
                                 200, nullptr, nullptr, nullptr, nullptr);
  ::SetForegroundWindow(other);
  ASSERT_TRUE(pump_until([&] { return ::GetForegroundWindow() == other; }));

  auto* pick = shell->window("pick");
  HWND bubble = static_cast<ShellWindow*>(pick)->hwnd();
  ASSERT_TRUE(pick->set_position({100, 100}));
  ASSERT_TRUE(pick->set_size({300, 60}));
  HWND view = ::CreateWindowExW(0, L"LarkspanTestView", L"", WS_CHILD | WS_VISIBLE, 0, 0, 300, 60, bubble,
                                nullptr, nullptr, nullptr);
  ASSERT_TRUE(pick->show());
  ASSERT_TRUE(pump_until([&] { return ::IsWindowVisible(bubble) != FALSE; }));
  EXPECT_EQ(::GetForegroundWindow(), other);

  // A click on an item of the bubble.
  events.clear();
  ::SetCursorPos(150, 130);
  INPUT click[2]{};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(::SendInput(2, click, sizeof(INPUT)), 2u);
  EXPECT_TRUE(pump_until([] { return view_clicks > 0; }));
  testing::pump_for(200);
  EXPECT_EQ(::GetForegroundWindow(), other);
  for (const auto& e : events) EXPECT_FALSE(e.label == "pick" && e.kind == WindowEventKind::Focused);

  ::DestroyWindow(view);
  ::DestroyWindow(other);
}

TEST_F(ShellTest, ExplorerRestartingPutsTheTrayIconBack) {
  platform::TrayConfig tray;
  tray.id = "tray";
  tray.tooltip = "Larkspan";
  tray.menu = {{.id = "quit", .text = "Quit"}};
  ASSERT_TRUE(shell->create_tray(tray));
  // The notification area loses the icon, as when Explorer ends.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = shell->message_window();
  data.uID = 1;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(::Shell_NotifyIconW(NIM_MODIFY, &data));

  ::SendMessageW(shell->message_window(), ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(::Shell_NotifyIconW(NIM_MODIFY, &data));
}

TEST_F(ShellTest, AWindowMovedToAnotherScaleTakesTheSuggestedPlace) {
  HWND clip = static_cast<ShellWindow*>(shell->window("clip"))->hwnd();
  RECT suggested{200, 150, 200 + 630, 150 + 810};  // 150 %: 420 x 540 logical
  ::SendMessageW(clip, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  ::GetWindowRect(clip, &now);
  EXPECT_EQ(now.left, 200);
  EXPECT_EQ(now.top, 150);
  EXPECT_EQ(now.right - now.left, 630);
  EXPECT_EQ(now.bottom - now.top, 810);
}

TEST_F(ShellTest, MonitorsAndPointer) {
  auto monitors = shell->monitors();
  ASSERT_TRUE(monitors);
  ASSERT_FALSE(monitors->empty());
  const auto& first = monitors->front();
  EXPECT_TRUE(first.primary);
  EXPECT_EQ(first.scale, 1.0);
  EXPECT_GT(first.area.width, 0);
  EXPECT_TRUE(first.area.contains(first.work_area.x, first.work_area.y));
  ASSERT_TRUE(monitor_at({first.area.x + 5, first.area.y + 5}));
  EXPECT_FALSE(monitor_at({-100000, -100000}));

  ASSERT_TRUE(::SetCursorPos(100, 200));
  auto cursor = shell->cursor_position();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->x, 100);
  EXPECT_EQ(cursor->y, 200);
}

TEST(TrayMenuText, ShowsTheShortcutAsTheSystemSpellsIt) {
  platform::MenuEntry open{
      "open", platform::MenuEntryKind::Item, "Open clipboard", true, false, "CmdOrCtrl+Shift+V"};
  EXPECT_EQ(menu_text(open), L"Open clipboard\tCtrl+Shift+V");
  open.accelerator = "Ctrl+PageUp";
  EXPECT_EQ(menu_text(open), L"Open clipboard");
  open.accelerator.reset();
  EXPECT_EQ(menu_text(open), L"Open clipboard");
}

TEST_F(ShellTest, TrayMenuFlipsItsCheckAndLeftReleaseIsReported) {
  platform::TrayConfig tray;
  tray.id = "tray";
  tray.tooltip = "Larkspan";
  tray.menu = {
      {"open", platform::MenuEntryKind::Item, "Open clipboard", true, false, "CmdOrCtrl+Shift+V"},
      {"pause", platform::MenuEntryKind::Check, "Pause capture", true, false, std::nullopt},
      {"", platform::MenuEntryKind::Separator, "", true, false, std::nullopt},
      {"quit", platform::MenuEntryKind::Item, "Quit", true, false, std::nullopt},
  };
  Status created = shell->create_tray(tray);
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(shell->menu_checked("pause").value(), false);
  EXPECT_EQ(shell->tray()->choose("pause"), "pause");
  EXPECT_EQ(shell->menu_checked("pause").value(), true);
  EXPECT_EQ(shell->tray()->choose("pause"), "pause");
  EXPECT_EQ(shell->menu_checked("pause").value(), false);
  EXPECT_EQ(shell->tray()->choose("open"), "open");
  EXPECT_FALSE(shell->menu_checked("nothing"));
  // Set by the program (capture paused from the window): the mark follows, no choice is made.
  EXPECT_TRUE(shell->set_menu_checked("pause", true));
  EXPECT_EQ(shell->menu_checked("pause").value(), true);
  EXPECT_FALSE(shell->set_menu_checked("nothing", true));
  EXPECT_TRUE(shell->set_tray_tooltip("Larkspan — capture paused"));

  ::SendMessageW(shell->message_window(), WM_APP + 2, 1, WM_LBUTTONDOWN);
  ::SendMessageW(shell->message_window(), WM_APP + 2, 1, WM_LBUTTONUP);
  ASSERT_EQ(tray_events.size(), 2u);
  EXPECT_EQ(tray_events[1].kind, platform::TrayIconEventKind::Click);
  EXPECT_EQ(tray_events[1].button, platform::MouseButton::Left);
  EXPECT_EQ(tray_events[1].state, platform::ButtonState::Up);
  EXPECT_TRUE(menu_choices.empty());  // the left button never opens the menu
}

}  // namespace
}  // namespace larkspan::win32
