// The Windows program: builds the Windows services behind the platform seam and runs
// the program on them.
#include <windows.h>
#include <objbase.h>

#include <memory>

#include "app/run.h"
#include "autostart.h"
#include "browser_launcher.h"
#include "clipboard.h"
#include "console_answer.h"
#include "data_folder.h"
#include "foreground.h"
#include "http_client.h"
#include "input_hooks.h"
#include "instance_guard.h"
#include "keyboard.h"
#include "larkspan/build_config.h"
#include "larkspan/diagnostics.h"
#include "platform/std_threads.h"
#include "shell.h"
#include "shortcut_service.h"
#include "system_clock.h"
#include "text.h"
#include "webview2_start.h"

namespace {

// Quick paste needs its bubble's page: without a web view the bubble would be open but
// invisible, holding keys back. The Windows program's end-to-end test has no WebView2
// runtime; it runs a build of its own (larkspan-quick-test.exe, compiled with
// LARKSPAN_QUICK_WITHOUT_PAGE) that runs the real hooks, worker and key injection anyway
// (a choice is made by key, so no page is needed for it). What users run has no such
// switch.
bool quick_available(const larkspan::win32::WebViewHost& web) {
#ifdef LARKSPAN_QUICK_WITHOUT_PAGE
  (void)web;
  return true;
#else
  return web.shows_pages();
#endif
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace larkspan;
  if (auto answer = desktop::answer_command_line(win32::command_line_arguments())) {
    return win32::print_answer(*answer);
  }
  // Positions and sizes are physical pixels on every monitor: the manifest
  // (resources/larkspan.exe.manifest.in) makes the process per-monitor DPI aware (v2).

  // The data folder is settled before anything uses it: first the guard, so that one
  // copy owns one history whatever session it runs in; then, by that copy only, whatever
  // an earlier version left in the roaming folder moves in; only then the web engine,
  // whose profile lives in the same folder.
  auto folder = win32::local_data_folder();
  if (!folder) {
    log_line("the clipboard manager could not start: " + folder.error().message);
    return 1;
  }
  win32::NamedInstanceGuard instance(win32::widen(build::app_id), *folder);
  if (auto first = instance.claim(); first && !*first) {
    if (!instance.running_elsewhere()) return 0;
    // No window could be shown: this start did not do what was asked.
    constexpr const char* sentence = "Larkspan is already running in another session for this user";
    log_line(sentence);
    ::MessageBoxW(nullptr, win32::widen(sentence).c_str(), L"Larkspan", MB_OK | MB_ICONINFORMATION);
    return 1;
  }
  win32::PreciseSystemClock clock;
  DataFileAccess data_files;
  if (auto roaming = win32::roaming_data_folder()) {
    win32::move_earlier_data(*roaming, *folder, clock.now_ms());
    data_files = win32::earlier_data_access(*roaming, *folder);
  }

  // The pages' engine: WebView2, started through the loader beside the executable. COM
  // on this thread is the engine's, single-threaded.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto web = win32::start_webview2();
  auto shell = win32::Win32Shell::create(*web);
  if (!shell) {
    log_line("the clipboard manager could not start: " + shell.error().message);
    return 1;
  }

  platform::StdThreads threads;
  win32::Win32Clipboard clipboard;
  win32::RunKeyAutostart autostart;
  win32::RundllLauncher browser;
  win32::WinHttpClient http;
  win32::Win32Keyboard keyboard;
  win32::Win32InputHooks hooks;
  win32::Win32Foreground foreground;
  std::unique_ptr<win32::HotKeyService> shortcuts;

  platform::Platform platform{
      .shell = **shell,
      .instance = instance,
      .threads = threads,
      .clock = clock,
      .clipboard = clipboard,
      .autostart = autostart,
      .browser = browser,
      .http = http,
      .keyboard = keyboard,
      .hooks = hooks,
      .foreground = foreground,
      .data_folder = [&folder]() -> Result<std::filesystem::path> { return *folder; },
      .start_shortcuts = [&shortcuts]() -> Result<ShortcutService*> {
        auto started = win32::HotKeyService::start();
        if (!started) return started.error();
        shortcuts = std::move(*started);
        return static_cast<ShortcutService*>(shortcuts.get());
      },
      .write_file = write_atomically,
      .data_files = data_files,
      // Windows has no PRIMARY selection; a failed paste is said in the window alone.
      .offer_primary = {},
      .notify = {},
      // Pasting needs no permission here.
      .traits = {.paste_ready = true,
                 .paste_hint = "",
                 .mac = false,
                 .quick_available = quick_available(*web)},
  };
  // `run` has stopped the program's threads and destroyed it; the services go next, in
  // the reverse order of their making.
  return desktop::run(platform);
}
