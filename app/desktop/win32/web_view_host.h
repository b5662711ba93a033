#pragma once
// The web-engine part of the Windows shell: what puts a page into a window and joins its
// script to the program's commands and events. The shell owns the windows; a host only
// fills them. The program's engine is WebView2 (WebView2Host); NoWebViewHost stands in
// where there is none.
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "larkspan/result.h"
#include "platform/shell.h"

namespace larkspan::win32 {

// A page's call of a command: name and argument object as raw JSON text; the answer
// comes back once through `reply`, on the main thread, and goes to the page that asked
// as platform::reply_text (platform/reply_text.h), which ui/shell.js reads. Called on
// the main thread.
using CommandBridge =
    std::function<void(std::string_view name, std::string_view args_json, platform::ReplyTo reply)>;

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // Puts a web view showing `config.page` (a file of ui/) into `window`; the page's
  // commands go to `bridge`. An error ends the start.
  virtual Status attach(HWND window, const platform::WindowConfig& config, CommandBridge bridge) = 0;
  // The part of the window's client area the page fills changed (`area`, in client
  // coordinates: the whole client area, or less a frameless window's resize grips).
  virtual void resized(HWND window, const RECT& area) = 0;
  // The window got the keyboard focus; a host hands it on to the page.
  virtual void focused(HWND) {}
  // The window was shown or hidden.
  virtual void visibility_changed(HWND, bool shown) { (void)shown; }
  // Whether the windows can show their pages (so far as the host knows yet).
  virtual bool shows_pages() const { return false; }
  // Told when a window's page goes away (its engine's process ended; `alive` false) and
  // when the host has made it again (true). Set before the first attach. Main thread.
  virtual void set_page_listener(std::function<void(HWND window, bool alive)>) {}
  // Delivers an event to the page in `window`. Main thread.
  virtual void emit(HWND window, std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

// Used where there is no web engine: the windows exist, are placed, shown and hidden
// like the real ones, and stay empty. Clipboard capture, the tray and the shortcut work
// without a page; quick paste does not (see shows_pages).
class NoWebViewHost final : public WebViewHost {
 public:
  Status attach(HWND, const platform::WindowConfig&, CommandBridge) override { return {}; }
  void resized(HWND, const RECT&) override {}
  void emit(HWND, std::string_view, const nlohmann::ordered_json&) override {}
};

}  // namespace larkspan::win32
