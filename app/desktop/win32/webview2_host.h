#pragma once
// The WebView2 host: puts one WebView2 controller into each window of the shell and
// joins its page to the program. The pages are served from inside the executable at
// "larkspan://app" (nothing is read from disk); the views go nowhere else, open no new
// windows, grant no permission, start no download and show none of the browser's own
// tools. Commands come from the top-level document of that origin only.
//
// The environment is created once, asynchronously, through a factory (the loader's
// CreateCoreWebView2EnvironmentWithOptions in the program, a fake in the tests). When
// it cannot be created the host writes one "clip: " line and the windows stay empty,
// as with NoWebViewHost. Everything here runs on the main thread, which must be in a
// single-threaded COM apartment.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web_view_host.h"
#include "webview2_com.h"

namespace larkspan::win32 {

// The one line that says the pages cannot be shown, and what still works.
void log_windows_stay_empty(const std::string& cause);

// How long to wait before making a crashed page (or engine) again: at once the first
// time, then 250 ms, doubling up to 30 s while it keeps crashing; a crash a minute after
// the previous one starts over. Not a tight loop for a page that crashes as it loads.
class Backoff {
 public:
  std::chrono::milliseconds next(std::uint64_t now_ms);

 private:
  int count_ = 0;
  std::uint64_t last_ms_ = 0;
};

class WebView2Host final : public WebViewHost {
 public:
  using EnvironmentFactory =
      std::function<HRESULT(PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

  // Runs a task on the main thread after a delay (the program: a thread timer; the tests:
  // by hand).
  using Later = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

  struct Options {
    // The engine's profile folder (under the local application-data folder).
    std::wstring user_data_folder;
    // The script every page gets before its own scripts run (the shell's interface).
    std::string page_script;
    // Developer tools: off unless a debug build asks for them.
    bool dev_tools = false;
    // How a page is loaded again after its engine's process ended; a timer of the
    // thread's message loop when not given.
    Later later;
  };

  // ui/shell.js with the WebView2 transport (chrome.webview's postMessage and message
  // event), for Options::page_script.
  static std::string page_script();

  WebView2Host(EnvironmentFactory factory, Options options);
  ~WebView2Host() override;
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  // Starts creating the environment; windows attached before or after it get their view
  // once it exists.
  void start();
  // Whether the engine failed to start (the windows stay empty).
  bool failed() const { return state_ == State::Failed; }
  bool shows_pages() const override { return !failed(); }
  void set_page_listener(std::function<void(HWND window, bool alive)> listener) override {
    listener_ = std::move(listener);
  }

  Status attach(HWND window, const platform::WindowConfig& config, CommandBridge bridge) override;
  void resized(HWND window, const RECT& area) override;
  void focused(HWND window) override;
  // A page that rests while hidden (WindowConfig::rests_while_hidden) is made invisible,
  // asked to use little memory and suspended when its window hides, and woken when it
  // shows; the engine then frees what only drawing needs and runs none of its script.
  void visibility_changed(HWND window, bool shown) override;
  void emit(HWND window, std::string_view event, const nlohmann::ordered_json& payload) override;

 private:
  struct Page;
  enum class State { Idle, Starting, Ready, Failed };

  void environment_created(HRESULT result, ICoreWebView2Environment* environment);
  void fail(const std::string& cause);
  void create_view(Page& page);
  Status configure(Page& page, ICoreWebView2Controller* controller);
  void serve(ICoreWebView2WebResourceRequestedEventArgs* args);
  void receive(Page& page, ICoreWebView2WebMessageReceivedEventArgs* args);
  Page* page_of(HWND window);
  // The engine's processes ending: the browser process takes every view with it (the
  // environment is made again), a renderer only its page (loaded again).
  void browser_exited();
  void renderer_failed(Page& page);
  void page_lost(Page& page);
  void page_back(Page& page);

  EnvironmentFactory factory_;
  Options options_;
  State state_ = State::Idle;
  ComPtr<ICoreWebView2Environment> environment_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::function<void(HWND, bool)> listener_;
  // The browser process's restarts, for their growing delay.
  Backoff engine_restarts_;
};

}  // namespace larkspan::win32
