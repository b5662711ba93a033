// The WebView2 host against fake engine objects: what it serves, where it lets the
// views go, which messages it takes, where events go, the switches it turns off, and
// what happens when the engine cannot start.
#include "webview2_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "fake_webview2.h"
#include "larkspan/diagnostics.h"
#include "pages/embedded_files.h"
#include "platform/page_policy.h"
#include "text.h"

namespace larkspan::win32 {
namespace {

using namespace larkspan::win32::testing;

platform::WindowConfig config(const std::string& label, const std::string& page, bool focusable) {
  platform::WindowConfig c;
  c.label = label;
  c.page = page;
  c.focusable = focusable;
  c.transparent = !focusable;
  if (focusable) c.background = "#121212";
  // As declared: the main window's page rests while hidden, the bubble's must not (it
  // measures itself before its window shows).
  c.rests_while_hidden = focusable;
  return c;
}

// A plain window for a view to sit in.
struct TestWindow {
  TestWindow()
      : hwnd(::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                               nullptr)) {}
  ~TestWindow() { ::DestroyWindow(hwnd); }
  HWND hwnd;
};

// Collects the "clip: " lines written while it lives.
struct LogCapture {
  LogCapture() {
    set_log_destination([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~LogCapture() { set_log_destination({}); }
  std::vector<std::string> lines;
};

class WebView2HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment = make_fake<FakeEnvironment>();
    host = std::make_unique<WebView2Host>(
        [this](PCWSTR folder, ICoreWebView2EnvironmentOptions* options,
               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
          user_data_folder = folder;
          environment_options = options;
          creation = done;
          ++environments_asked;
          return S_OK;
        },
        WebView2Host::Options{.user_data_folder = L"C:\\profile",
                              .page_script = "window.x = 1;",
                              .dev_tools = false,
                              .later = [this](std::chrono::milliseconds delay, std::function<void()> task) {
                                delays.push_back(delay.count());
                                tasks.push_back(std::move(task));
                              }});
    host->set_page_listener([this](HWND window, bool alive) {
      page_changes.push_back(std::string(window == clip.hwnd ? "clip" : "pick") +
                             (alive ? " back" : " lost"));
    });
    host->start();
    ASSERT_TRUE(creation);
    // Answers at once, but "update_check" later, as a blocking command does.
    ASSERT_TRUE(host->attach(clip.hwnd, config("clip", "index.html", true),
                             [this](std::string_view name, std::string_view args, platform::ReplyTo reply) {
                               calls.push_back(std::string(name) + " " + std::string(args));
                               if (name == "update_check") return later.push_back(std::move(reply));
                               if (name == "clip_fail") return reply(Error{"That did not work."});
                               reply(nlohmann::ordered_json{{"rows", 2}});
                             }));
    ASSERT_TRUE(host->attach(pick.hwnd, config("pick", "pick.html", false),
                             [](std::string_view, std::string_view, platform::ReplyTo reply) {
                               reply(nlohmann::ordered_json(nullptr));
                             }));
    creation->Invoke(S_OK, environment.Get());
  }

  FakeEnvironment& env() { return *static_cast<FakeEnvironment*>(environment.Get()); }
  FakeWebView& view(const TestWindow& window) { return env().controller(window.hwnd).web(); }

  // The response the host gives for an address.
  ComPtr<FakeResourceArgs> request(const std::wstring& uri) {
    auto args = make_fake<FakeResourceArgs>(uri);
    view(clip).web_resource_requested->Invoke(&view(clip), args.Get());
    return args;
  }

  ComPtr<ICoreWebView2Environment> environment;
  std::unique_ptr<WebView2Host> host;
  std::wstring user_data_folder;
  ComPtr<ICoreWebView2EnvironmentOptions> environment_options;
  ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> creation;
  int environments_asked = 0;
  std::vector<std::int64_t> delays;
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> page_changes;
  void run_tasks() {
    auto due = std::move(tasks);
    tasks.clear();
    for (auto& task : due) task();
  }
  void fail_process(const TestWindow& window, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto args = make_fake<FakeProcessFailedArgs>(kind);
    view(window).process_failed->Invoke(&view(window), args.Get());
  }
  TestWindow clip;
  TestWindow pick;
  std::vector<std::string> calls;
  std::vector<platform::ReplyTo> later;
};

TEST_F(WebView2HostTest, EachWindowGetsItsPageFromThePagesOwnOrigin) {
  EXPECT_EQ(user_data_folder, L"C:\\profile");
  EXPECT_EQ(view(clip).navigations, std::vector<std::wstring>{L"larkspan://app/index.html"});
  EXPECT_EQ(view(pick).navigations, std::vector<std::wstring>{L"larkspan://app/pick.html"});
  EXPECT_EQ(view(clip).filters, std::vector<std::wstring>{L"larkspan:*"});
  EXPECT_EQ(view(clip).scripts, std::vector<std::wstring>{L"window.x = 1;"});
  // The scheme is registered as secure, with the "app" authority.
  auto schemes = query<ICoreWebView2EnvironmentOptions4>(environment_options.Get(),
                                                         IID_ICoreWebView2EnvironmentOptions4);
  ASSERT_TRUE(schemes);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** list = nullptr;
  ASSERT_EQ(schemes->GetCustomSchemeRegistrations(&count, &list), S_OK);
  ASSERT_EQ(count, 1u);
  LPWSTR name = nullptr;
  BOOL secure = FALSE, authority = FALSE;
  list[0]->get_SchemeName(&name);
  list[0]->get_TreatAsSecure(&secure);
  list[0]->get_HasAuthorityComponent(&authority);
  EXPECT_EQ(take_string(name), L"larkspan");
  EXPECT_TRUE(secure && authority);
  list[0]->Release();
  ::CoTaskMemFree(list);
  // The view fills the window and shows.
  EXPECT_TRUE(env().controller(clip.hwnd).visible);
  EXPECT_EQ(env().controller(clip.hwnd).bounds.right, 300);
  EXPECT_EQ(env().controller(clip.hwnd).bounds.bottom, 200);
}

TEST_F(WebView2HostTest, ServesTheEmbeddedFilesWithThePolicyAndNothingElse) {
  const std::wstring policy = L"Content-Security-Policy: " + widen(platform::content_security_policy);
  struct Case {
    std::wstring uri;
    int status;
    std::wstring type;
    const char* file;  // embedded file expected as the body
  };
  const Case cases[] = {
      {L"larkspan://app/index.html", 200, L"text/html", "index.html"},
      {L"larkspan://app/pick.js?v=2#top", 200, L"text/javascript", "pick.js"},
      {L"larkspan://app/app.css", 200, L"text/css", "app.css"},
      {L"larkspan://app/missing.html", 404, L"text/plain", nullptr},
      {L"larkspan://app/README.md", 404, L"text/plain", nullptr},
      {L"larkspan://app/../index.html", 404, L"text/plain", nullptr},
      {L"larkspan://app/", 404, L"text/plain", nullptr},
      {L"larkspan://other/index.html", 404, L"text/plain", nullptr},
  };
  for (const auto& c : cases) {
    auto args = request(c.uri);
    const FakeResponse* answer = args->answer();
    ASSERT_NE(answer, nullptr) << narrow(c.uri);
    EXPECT_EQ(answer->status, c.status) << narrow(c.uri);
    EXPECT_NE(answer->headers.find(L"Content-Type: " + c.type), std::wstring::npos) << narrow(c.uri);
    EXPECT_NE(answer->headers.find(policy), std::wstring::npos) << narrow(c.uri);
    EXPECT_NE(answer->headers.find(L"X-Content-Type-Options: nosniff"), std::wstring::npos) << narrow(c.uri);
    if (c.file != nullptr) {
      const auto* file = pages::find_embedded(pages::ui_files(), c.file);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(answer->body, std::string(reinterpret_cast<const char*>(file->data), file->size))
          << narrow(c.uri);
    } else {
      EXPECT_TRUE(answer->body.empty()) << narrow(c.uri);
    }
  }
}

TEST_F(WebView2HostTest, ViewsStayInThePagesOriginAndOpenNothing) {
  FakeWebView& web = view(clip);
  const std::pair<const wchar_t*, bool> navigations[] = {
      {L"larkspan://app/pick.html", true},     {L"larkspan://app/index.html#settings", true},
      {L"https://example.com/", false},        {L"larkspan://app.example.com/index.html", false},
      {L"larkspan://other/index.html", false}, {L"file:///C:/Windows/win.ini", false},
      {L"javascript:alert(1)", false},         {L"", false},
  };
  for (const auto& [uri, allowed] : navigations) {
    for (auto* handler : {web.navigation_starting.Get(), web.frame_navigation_starting.Get()}) {
      ASSERT_NE(handler, nullptr);
      auto args = make_fake<FakeNavigationArgs>(uri);
      handler->Invoke(&web, args.Get());
      EXPECT_EQ(args->cancel, allowed ? FALSE : TRUE) << narrow(uri);
    }
  }

  auto window = make_fake<FakeNewWindowArgs>();
  web.new_window_requested->Invoke(&web, window.Get());
  EXPECT_TRUE(window->handled);
  EXPECT_FALSE(window->given_a_window);

  auto permission = make_fake<FakePermissionArgs>();
  web.permission_requested->Invoke(&web, permission.Get());
  EXPECT_EQ(permission->state, COREWEBVIEW2_PERMISSION_STATE_DENY);

  auto download = make_fake<FakeDownloadArgs>();
  web.download_starting->Invoke(&web, download.Get());
  EXPECT_TRUE(download->cancel);
}

TEST_F(WebView2HostTest, TurnsOffTheBrowsersOwnTools) {
  for (const TestWindow* window : {&clip, &pick}) {
    const auto& values = view(*window).switches().values;
    for (const char* off :
         {"AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled", "IsZoomControlEnabled",
          "AreBrowserAcceleratorKeysEnabled", "IsPasswordAutosaveEnabled", "IsGeneralAutofillEnabled",
          "AreHostObjectsAllowed", "IsPinchZoomEnabled"}) {
      ASSERT_TRUE(values.contains(off)) << off;
      EXPECT_EQ(values.at(off), FALSE) << off;
    }
  }
  // The main window is opaque in its own colour; the bubble's page is drawn on nothing.
  const auto main_background = *env().controller(clip.hwnd).background;
  EXPECT_EQ(main_background.A, 255);
  EXPECT_EQ(main_background.R, 0x12);
  EXPECT_EQ(env().controller(pick.hwnd).background->A, 0);
}

TEST_F(WebView2HostTest, AnswersCommandsFromItsOwnPagesWithTheSameId) {
  FakeWebView& web = view(clip);
  auto send = [&](const wchar_t* source, const wchar_t* json) {
    auto args = make_fake<FakeMessageArgs>(source, json);
    web.web_message_received->Invoke(&web, args.Get());
  };
  send(L"larkspan://app/index.html", LR"({"id":40,"cmd":"update_check","args":"{}"})");
  send(L"larkspan://app/index.html", LR"({"id":41,"cmd":"clip_list","args":"{\"query\":\"ab\"}"})");
  send(L"larkspan://app/index.html", LR"({"id":42,"cmd":"clip_fail","args":"{}"})");
  ASSERT_EQ(calls,
            (std::vector<std::string>{"update_check {}", R"(clip_list {"query":"ab"})", "clip_fail {}"}));
  ASSERT_EQ(later.size(), 1u);
  later[0](nlohmann::ordered_json{{"newer", false}});
  EXPECT_EQ(web.posted,
            (std::vector<std::wstring>{LR"({"id":41,"answer":"{\"ok\":{\"rows\":2}}"})",
                                       LR"({"id":42,"answer":"{\"err\":\"That did not work.\"}"})",
                                       LR"({"id":40,"answer":"{\"ok\":{\"newer\":false}}"})"}));

  // Another origin, a document that is not the pages', and messages with no call to
  // answer (no id) reach nothing and get no answer.
  calls.clear();
  web.posted.clear();
  send(L"https://example.com/", LR"({"id":1,"cmd":"clip_clear","args":"{}"})");
  send(L"larkspan://app.example.com/index.html", LR"({"id":2,"cmd":"clip_clear","args":"{}"})");
  send(L"about:blank", LR"({"id":3,"cmd":"clip_clear","args":"{}"})");
  send(L"larkspan://app/index.html", LR"("clip_clear")");
  send(L"larkspan://app/index.html", LR"({"cmd":"clip_clear","args":"{}"})");
  send(L"larkspan://app/index.html", LR"({"id":"5","cmd":"clip_clear","args":"{}"})");
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(web.posted.empty());
}

TEST_F(WebView2HostTest, AMalformedCallFromItsOwnPageIsAnsweredWithAFailure) {
  // The page's promise for each of these must settle: each gets the failure answer with
  // its id, and no command runs.
  FakeWebView& web = view(clip);
  const std::vector<std::pair<int, const wchar_t*>> malformed{
      {4, LR"({"id":4,"cmd":"clip_clear","args":{}})"},  // arguments not sent as text
      {5, LR"({"id":5,"cmd":"clip_clear"})"},            // no arguments
      {6, LR"({"id":6,"args":"{}"})"},                   // no command
      {7, LR"({"id":7,"cmd":7,"args":"{}"})"},           // a command that is not a name
      {8, LR"({"id":8,"cmd":"","args":"{}"})"},          // an empty name
  };
  for (const auto& [id, json] : malformed) {
    web.posted.clear();
    auto args = make_fake<FakeMessageArgs>(L"larkspan://app/index.html", json);
    web.web_message_received->Invoke(&web, args.Get());
    EXPECT_EQ(web.posted,
              std::vector<std::wstring>{L"{\"id\":" + std::to_wstring(id) +
                                        LR"(,"answer":"{\"err\":\"That message is not a command call.\"}"})"})
        << narrow(json);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(WebView2HostTest, EventsGoToTheNamedWindowOnly) {
  host->emit(pick.hwnd, "pick:sel", nlohmann::ordered_json(2));
  EXPECT_EQ(view(pick).posted, std::vector<std::wstring>{LR"({"event":"pick:sel","payload":2})"});
  EXPECT_TRUE(view(clip).posted.empty());
}

TEST_F(WebView2HostTest, SizeAndKeyboardFocusFollowTheWindow) {
  ::SetWindowPos(clip.hwnd, nullptr, 0, 0, 420, 540, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  ::GetClientRect(clip.hwnd, &client);
  host->resized(clip.hwnd, client);
  EXPECT_EQ(env().controller(clip.hwnd).bounds.right, 420);
  EXPECT_EQ(env().controller(clip.hwnd).bounds.bottom, 540);
  host->focused(clip.hwnd);
  host->focused(pick.hwnd);
  EXPECT_EQ(env().controller(clip.hwnd).focus_moves, 1);
  EXPECT_EQ(env().controller(pick.hwnd).focus_moves, 0);  // the bubble never takes the keyboard
}

// A renderer that keeps crashing is loaded again with a growing delay, not in a tight
// loop; its window hears that its page is gone and back.
TEST_F(WebView2HostTest, ACrashingPageIsLoadedAgainWithAGrowingDelay) {
  LogCapture log;
  const std::size_t loaded = view(pick).navigations.size();
  for (int i = 0; i < 4; ++i) {
    fail_process(pick, i % 2 == 0 ? COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED
                                  : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    EXPECT_EQ(view(pick).navigations.size(), loaded + i) << "not before the delay";
    run_tasks();
    EXPECT_EQ(view(pick).navigations.size(), loaded + i + 1);
  }
  EXPECT_EQ(delays, (std::vector<std::int64_t>{0, 250, 500, 1000}));
  EXPECT_EQ(page_changes, (std::vector<std::string>{"pick lost", "pick back", "pick lost", "pick back",
                                                    "pick lost", "pick back", "pick lost", "pick back"}));
  EXPECT_EQ(log.lines.at(1), "clip: the page of the pick window stopped; loading it again in 250 ms\n");
  EXPECT_EQ(view(clip).navigations.size(), 1u) << "the other page is untouched";
}

// The browser process takes every view with it: the pages are lost until the engine
// has been started again and the views made anew.
TEST_F(WebView2HostTest, TheBrowserProcessEndingMakesTheEngineAndEveryPageAgain) {
  LogCapture log;
  FakeController& old_clip = env().controller(clip.hwnd);
  fail_process(clip, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  fail_process(pick, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  EXPECT_EQ(page_changes, (std::vector<std::string>{"clip lost", "pick lost"}));
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"clip: the web engine's browser process ended; starting it again\n"});
  EXPECT_EQ(environments_asked, 1) << "once, and not from inside the event";
  ASSERT_EQ(tasks.size(), 1u);
  run_tasks();
  EXPECT_TRUE(old_clip.closed);
  EXPECT_EQ(environments_asked, 2);

  ComPtr<ICoreWebView2Environment> again = make_fake<FakeEnvironment>();
  creation->Invoke(S_OK, again.Get());
  EXPECT_EQ(page_changes, (std::vector<std::string>{"clip lost", "pick lost", "clip back", "pick back"}));
  auto* fresh = static_cast<FakeEnvironment*>(again.Get());
  EXPECT_EQ(fresh->controller(pick.hwnd).web().navigations,
            std::vector<std::wstring>{L"larkspan://app/pick.html"});
  // Events reach the new views.
  host->emit(pick.hwnd, "pick:hide", nullptr);
  EXPECT_EQ(fresh->controller(pick.hwnd).web().posted.size(), 1u);
}

TEST_F(WebView2HostTest, AHiddenMainWindowsPageRestsAndWakesWhenShown) {
  FakeController& main = env().controller(clip.hwnd);
  FakeWebView& page = main.web();
  // Made while the window is hidden: it runs its start, with little memory.
  EXPECT_EQ(page.memory_level, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
  EXPECT_FALSE(page.suspended);

  for (int round = 0; round < 2; ++round) {
    host->visibility_changed(clip.hwnd, true);
    EXPECT_EQ(page.memory_level, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
    EXPECT_FALSE(page.suspended);
    EXPECT_TRUE(main.visible);

    host->visibility_changed(clip.hwnd, false);
    EXPECT_EQ(page.memory_level, COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
    EXPECT_TRUE(page.suspended);
    EXPECT_FALSE(main.visible);  // an engine suspends only an invisible view
  }

  // The bubble's page answers events while hidden: it is never put to rest.
  FakeController& bubble = env().controller(pick.hwnd);
  host->visibility_changed(pick.hwnd, true);
  host->visibility_changed(pick.hwnd, false);
  EXPECT_FALSE(bubble.web().suspended);
  EXPECT_FALSE(bubble.web().memory_level.has_value());
  EXPECT_TRUE(bubble.visible);
}

TEST(WebView2HostScript, IsTheSharedShellScriptWithTheWebView2Transport) {
  const std::string script = WebView2Host::page_script();
  const auto* shell = pages::find_embedded(pages::ui_files(), "shell.js");
  ASSERT_NE(shell, nullptr);
  EXPECT_NE(script.find(std::string(reinterpret_cast<const char*>(shell->data), shell->size)),
            std::string::npos);
  EXPECT_NE(script.find("platform: 'windows'"), std::string::npos);
  EXPECT_NE(script.find("(window.chrome.webview)"), std::string::npos);
}

TEST(WebView2HostStart, WithoutTheEngineTheWindowsStayEmptyWithOneLine) {
  const std::string line =
      "clip: the windows stay empty: the WebView2 runtime is not installed; capture, the tray and the window "
      "shortcut still work\n";
  const HRESULT missing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Refused at once, or later through the completion handler: the same one line.
  for (const bool at_once : {true, false}) {
    LogCapture log;
    ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> creation;
    WebView2Host host(
        [&](PCWSTR, ICoreWebView2EnvironmentOptions*,
            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
          creation = done;
          return at_once ? missing : S_OK;
        },
        {});
    host.start();
    if (!at_once) creation->Invoke(missing, nullptr);
    EXPECT_TRUE(host.failed());
    EXPECT_EQ(log.lines, std::vector<std::string>{line});
    // The program goes on: windows attach, events and sizes go nowhere.
    TestWindow window;
    EXPECT_TRUE(host.attach(window.hwnd, config("clip", "index.html", true), {}));
    host.emit(window.hwnd, "clip:changed", nullptr);
    host.resized(window.hwnd, RECT{0, 0, 420, 540});
  }
}

}  // namespace
}  // namespace larkspan::win32
