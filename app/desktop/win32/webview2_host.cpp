#include "webview2_host.h"

#include <shlwapi.h>

#include <algorithm>
#include <map>

#include "larkspan/diagnostics.h"
#include "pages/shell_script.h"
#include "pages/ui_origin.h"
#include "platform/reply_text.h"
#include "shell_window.h"
#include "system_error.h"
#include "text.h"
#include "webview2_options.h"

namespace larkspan::win32 {

struct WebView2Host::Page {
  HWND window = nullptr;
  platform::WindowConfig config;
  CommandBridge bridge;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  bool lost = false;         // its engine's process ended; not made again yet
  std::optional<RECT> area;  // the part of the client area the page fills, once told
  Backoff crashes;
};

namespace {

std::string hresult_text(HRESULT result) { return system_message(static_cast<DWORD>(result)); }

// Why the engine did not start, in words a user can act on.
std::string environment_failure(HRESULT result) {
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return "the WebView2 runtime is not installed";
  return "the WebView2 environment could not be created: " + hresult_text(result);
}

COREWEBVIEW2_COLOR background_of(const platform::WindowConfig& config) {
  if (config.transparent) return {0, 0, 0, 0};
  if (config.background) {
    if (auto colour = parse_colour(*config.background)) {
      return {255, GetRValue(*colour), GetGValue(*colour), GetBValue(*colour)};
    }
  }
  return {255, 255, 255, 255};
}

// A text that cannot fail: bytes that are not UTF-8 come out as U+FFFD.
std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

RECT client_area(HWND window) {
  RECT area{};
  ::GetClientRect(window, &area);
  return area;
}

// Fails the configuration with the step that was refused.
Status check(HRESULT result, const char* what) {
  if (SUCCEEDED(result)) return {};
  return Error{std::string(what) + ": " + hresult_text(result)};
}

// The program's Later: a thread timer of the main thread's message loop.
std::map<UINT_PTR, std::function<void()>>& timer_tasks() {
  static std::map<UINT_PTR, std::function<void()>> tasks;
  return tasks;
}

void CALLBACK run_timer_task(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  auto node = timer_tasks().extract(id);
  if (!node.empty()) node.mapped()();
}

void on_a_timer(std::chrono::milliseconds delay, std::function<void()> task) {
  const UINT_PTR id =
      ::SetTimer(nullptr, 0, static_cast<UINT>(std::max<std::int64_t>(delay.count(), 1)), run_timer_task);
  if (id != 0) timer_tasks()[id] = std::move(task);
}

}  // namespace

std::chrono::milliseconds Backoff::next(std::uint64_t now_ms) {
  if (count_ > 0 && now_ms - last_ms_ > 60000) count_ = 0;
  last_ms_ = now_ms;
  ++count_;
  if (count_ == 1) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(
      std::min<std::int64_t>(std::int64_t{250} << std::min(count_ - 2, 7), 30000));
}

std::string WebView2Host::page_script() {
  // The channel is taken before any page script runs, so a page cannot swap it. Answers
  // come back as {id, answer: the answer's text}, events as {event, payload}.
  return pages::shell_script("windows", R"JS(((webview) => {
  let next = 0;
  const waiting = new Map();
  webview.addEventListener('message', (e) => {
    const m = e.data;
    if (m === null || typeof m !== 'object') return;
    if (typeof m.id === 'number') {
      const resolve = waiting.get(m.id);
      waiting.delete(m.id);
      if (resolve) resolve(m.answer);
    } else if (typeof m.event === 'string' && window.__LARKSPAN_EVENT__) {
      window.__LARKSPAN_EVENT__(m.event, m.payload);
    }
  });
  return (cmd, args) => new Promise((resolve) => {
    const id = ++next;
    waiting.set(id, resolve);
    webview.postMessage({id, cmd, args});
  });
})(window.chrome.webview))JS");
}

WebView2Host::WebView2Host(EnvironmentFactory factory, Options options)
    : factory_(std::move(factory)), options_(std::move(options)) {
  if (!options_.later) options_.later = on_a_timer;
}

WebView2Host::~WebView2Host() {
  for (auto& page : pages_) {
    if (page->controller) page->controller->Close();
  }
}

void WebView2Host::start() {
  if (state_ != State::Idle) return;
  state_ = State::Starting;
  auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                           IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this](HRESULT result, ICoreWebView2Environment* environment) {
        environment_created(result, environment);
        return S_OK;
      });
  ComPtr<ICoreWebView2EnvironmentOptions> options = make_environment_options();
  const HRESULT started = factory_(options_.user_data_folder.c_str(), options.Get(), done.Get());
  // A refusal may come back here or through the handler; either way it is told once.
  if (FAILED(started) && state_ == State::Starting) fail(environment_failure(started));
}

void log_windows_stay_empty(const std::string& cause) {
  log_line("the windows stay empty: " + cause + "; capture, the tray and the window shortcut still work");
}

void WebView2Host::fail(const std::string& cause) {
  state_ = State::Failed;
  log_windows_stay_empty(cause);
}

void WebView2Host::environment_created(HRESULT result, ICoreWebView2Environment* environment) {
  if (state_ != State::Starting) return;
  if (FAILED(result) || environment == nullptr)
    return fail(environment_failure(FAILED(result) ? result : E_POINTER));
  environment_ = environment;
  state_ = State::Ready;
  for (auto& page : pages_) create_view(*page);
}

Status WebView2Host::attach(HWND window, const platform::WindowConfig& config, CommandBridge bridge) {
  auto page = std::make_unique<Page>();
  page->window = window;
  page->config = config;
  page->bridge = std::move(bridge);
  pages_.push_back(std::move(page));
  if (state_ == State::Ready) create_view(*pages_.back());
  return {};
}

void WebView2Host::create_view(Page& page) {
  auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                           IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [this, &page](HRESULT result, ICoreWebView2Controller* controller) {
        Status configured = FAILED(result) || controller == nullptr
                                ? check(FAILED(result) ? result : E_POINTER, "the view was not created")
                                : configure(page, controller);
        if (!configured) {
          log_line("the " + page.config.label + " window stays empty: " + configured.error().message);
          if (controller != nullptr) controller->Close();
          page.controller.Reset();
          page.view.Reset();
        } else {
          page_back(page);
        }
        return S_OK;
      });
  const HRESULT started = environment_->CreateCoreWebView2Controller(page.window, done.Get());
  if (FAILED(started)) {
    log_line("the " + page.config.label +
             " window stays empty: the view was not created: " + hresult_text(started));
  }
}

Status WebView2Host::configure(Page& page, ICoreWebView2Controller* controller) {
  page.controller = controller;
  if (Status got = check(controller->get_CoreWebView2(page.view.ReleaseAndGetAddressOf()), "no web view");
      !got) {
    return got;
  }
  ICoreWebView2* view = page.view.Get();

  // The browser's own tools and helpers: the pages need none of them.
  ComPtr<ICoreWebView2Settings> settings;
  if (Status got = check(view->get_Settings(settings.GetAddressOf()), "no settings"); !got) return got;
  settings->put_AreDevToolsEnabled(options_.dev_tools ? TRUE : FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  settings->put_IsBuiltInErrorPageEnabled(FALSE);
  settings->put_IsWebMessageEnabled(TRUE);
  if (auto keys = query<ICoreWebView2Settings3>(settings.Get(), IID_ICoreWebView2Settings3)) {
    keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);  // reload, print, find, ...
  }
  if (auto forms = query<ICoreWebView2Settings4>(settings.Get(), IID_ICoreWebView2Settings4)) {
    forms->put_IsPasswordAutosaveEnabled(FALSE);
    forms->put_IsGeneralAutofillEnabled(FALSE);
  }
  if (auto pinch = query<ICoreWebView2Settings5>(settings.Get(), IID_ICoreWebView2Settings5)) {
    pinch->put_IsPinchZoomEnabled(FALSE);
  }
  if (auto swipe = query<ICoreWebView2Settings6>(settings.Get(), IID_ICoreWebView2Settings6)) {
    swipe->put_IsSwipeNavigationEnabled(FALSE);
  }

  if (auto colours = query<ICoreWebView2Controller2>(controller, IID_ICoreWebView2Controller2)) {
    colours->put_DefaultBackgroundColor(background_of(page.config));
  }

  EventRegistrationToken token{};
  // Navigation stays inside the pages' origin, in the page and in any frame.
  auto stay = make_handler<ICoreWebView2NavigationStartingEventHandler,
                           IID_ICoreWebView2NavigationStartingEventHandler>(
      [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        LPWSTR uri = nullptr;
        const bool ours = SUCCEEDED(args->get_Uri(&uri)) && pages::is_ui_address(narrow(take_string(uri)));
        if (!ours) args->put_Cancel(TRUE);
        return S_OK;
      });
  view->add_NavigationStarting(stay.Get(), &token);
  view->add_FrameNavigationStarting(stay.Get(), &token);
  // Handled with no window given: nothing opens.
  view->add_NewWindowRequested(make_handler<ICoreWebView2NewWindowRequestedEventHandler,
                                            IID_ICoreWebView2NewWindowRequestedEventHandler>(
                                   [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                                     return args->put_Handled(TRUE);
                                   })
                                   .Get(),
                               &token);
  view->add_PermissionRequested(make_handler<ICoreWebView2PermissionRequestedEventHandler,
                                             IID_ICoreWebView2PermissionRequestedEventHandler>(
                                    [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                                      return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                                    })
                                    .Get(),
                                &token);
  if (auto downloads = query<ICoreWebView2_4>(view, IID_ICoreWebView2_4)) {
    downloads->add_DownloadStarting(make_handler<ICoreWebView2DownloadStartingEventHandler,
                                                 IID_ICoreWebView2DownloadStartingEventHandler>(
                                        [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                                          args->put_Handled(TRUE);
                                          return args->put_Cancel(TRUE);
                                        })
                                        .Get(),
                                    &token);
  }
  view->add_ProcessFailed(
      make_handler<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler>(
          [this, &page](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
            if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              browser_exited();
            } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
                       kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
              renderer_failed(page);
            }
            return S_OK;
          })
          .Get(),
      &token);

  // The pages come from inside the executable.
  const std::wstring every_address = widen(pages::ui_scheme) + L":*";
  if (Status filtered = check(
          view->AddWebResourceRequestedFilter(every_address.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
          "the pages cannot be served");
      !filtered) {
    return filtered;
  }
  view->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler,
                   IID_ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            serve(args);
            return S_OK;
          })
          .Get(),
      &token);
  view->add_WebMessageReceived(
      make_handler<ICoreWebView2WebMessageReceivedEventHandler,
                   IID_ICoreWebView2WebMessageReceivedEventHandler>(
          [this, &page](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            receive(page, args);
            return S_OK;
          })
          .Get(),
      &token);
  if (!options_.page_script.empty()) {
    if (Status added =
            check(view->AddScriptToExecuteOnDocumentCreated(widen(options_.page_script).c_str(), nullptr),
                  "the page script was refused");
        !added) {
      return added;
    }
  }

  controller->put_Bounds(page.area ? *page.area : client_area(page.window));
  controller->put_IsVisible(TRUE);
  // A page made while its window is hidden still runs its start (it loads its list):
  // it is only asked to use little memory until the window first shows.
  if (page.config.rests_while_hidden && !::IsWindowVisible(page.window)) {
    if (auto memory = query<ICoreWebView2_19>(view, IID_ICoreWebView2_19))
      memory->put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
  }
  return check(view->Navigate(widen(pages::ui_address(page.config.page)).c_str()), "the page did not load");
}

void WebView2Host::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(request.GetAddressOf())) || FAILED(request->get_Uri(&uri))) return;
  const pages::PageResponse page = pages::serve_page(narrow(take_string(uri)));
  std::wstring headers;
  for (const auto& [name, value] : pages::response_headers(page)) {
    if (!headers.empty()) headers += L"\r\n";
    headers += widen(name) + L": " + widen(value);
  }
  // The stream holds its own copy of the bytes.
  ComPtr<IStream> body;
  if (!page.body.empty())
    body.Attach(::SHCreateMemStream(page.body.data(), static_cast<UINT>(page.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(body.Get(), page.status, widen(page.reason).c_str(),
                                                        headers.c_str(), response.GetAddressOf()))) {
    args->put_Response(response.Get());
  }
}

void WebView2Host::receive(Page& page, ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the top-level document of the pages' own origin may call commands: this event
  // carries the top-level document's messages, and its address says whose page it is.
  LPWSTR source = nullptr;
  if (FAILED(args->get_Source(&source)) || !pages::is_ui_address(narrow(take_string(source)))) return;
  LPWSTR json = nullptr;
  if (FAILED(args->get_WebMessageAsJson(&json))) return;
  const std::string text = narrow(take_string(json));

  // {id, cmd, args: JSON text}, as the transport of page_script() sends it. Without a
  // numeric id there is no waiting call to answer.
  const nlohmann::json call = nlohmann::json::parse(text, nullptr, false);
  if (!call.is_object() || !call.contains("id") || !call["id"].is_number()) return;
  // The answer goes back with the call's id, now or later (a blocking command answers
  // from its thread through the main loop); the page matches it to the waiting call.
  auto answer = [&page, id = call["id"]](const platform::CommandReply& reply) {
    nlohmann::ordered_json message;
    message["id"] = id;
    message["answer"] = platform::reply_text(reply);
    if (page.view) page.view->PostWebMessageAsJson(widen(json_text(message)).c_str());
  };
  if (!call.contains("cmd") || !call["cmd"].is_string() ||
      call["cmd"].get_ref<const std::string&>().empty() || !call.contains("args") ||
      !call["args"].is_string()) {
    // Answered, as WebKit's side answers it, so the page's promise fails instead of
    // waiting for ever.
    answer(Error{std::string(platform::malformed_call_text)});
    return;
  }
  page.bridge(call["cmd"].get<std::string>(), call["args"].get<std::string>(), std::move(answer));
}

void WebView2Host::page_lost(Page& page) {
  if (page.lost) return;
  page.lost = true;
  if (listener_) listener_(page.window, false);
}

void WebView2Host::page_back(Page& page) {
  if (!page.lost) return;
  page.lost = false;
  if (listener_) listener_(page.window, true);
}

void WebView2Host::browser_exited() {
  // Every view reports it; the first report acts for all of them.
  if (state_ != State::Ready) return;
  state_ = State::Idle;
  for (auto& page : pages_) page_lost(*page);
  const auto delay = engine_restarts_.next(::GetTickCount64());
  log_line("the web engine's browser process ended; starting it again" +
           (delay.count() > 0 ? " in " + std::to_string(delay.count()) + " ms" : std::string()));
  // Not from inside the dead view's own event: the views are closed and the environment
  // made again from the message loop.
  options_.later(delay, [this] {
    for (auto& page : pages_) {
      if (page->controller) page->controller->Close();
      page->controller.Reset();
      page->view.Reset();
    }
    environment_.Reset();
    start();
  });
}

void WebView2Host::renderer_failed(Page& page) {
  page_lost(page);
  const auto delay = page.crashes.next(::GetTickCount64());
  log_line("the page of the " + page.config.label + " window stopped; loading it again" +
           (delay.count() > 0 ? " in " + std::to_string(delay.count()) + " ms" : std::string()));
  options_.later(delay, [this, &page] {
    if (!page.view || state_ != State::Ready) return;  // the whole engine is being made again
    if (SUCCEEDED(page.view->Navigate(widen(pages::ui_address(page.config.page)).c_str()))) page_back(page);
  });
}

WebView2Host::Page* WebView2Host::page_of(HWND window) {
  for (auto& page : pages_) {
    if (page->window == window) return page.get();
  }
  return nullptr;
}

void WebView2Host::resized(HWND window, const RECT& area) {
  Page* page = page_of(window);
  if (page == nullptr) return;
  page->area = area;
  if (page->controller) page->controller->put_Bounds(area);
}

void WebView2Host::focused(HWND window) {
  // The window got the keyboard: it goes on to the page (the bubble never gets here).
  Page* page = page_of(window);
  if (page != nullptr && page->controller && page->config.focusable) {
    page->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }
}

void WebView2Host::visibility_changed(HWND window, bool shown) {
  Page* page = page_of(window);
  if (page == nullptr || !page->controller || !page->view || !page->config.rests_while_hidden) return;
  auto memory = query<ICoreWebView2_19>(page->view.Get(), IID_ICoreWebView2_19);
  if (shown) {
    if (memory) memory->put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL);
    // Visible again, a suspended view resumes by itself; Resume says so outright.
    if (auto suspending = query<ICoreWebView2_3>(page->view.Get(), IID_ICoreWebView2_3)) suspending->Resume();
    page->controller->put_IsVisible(TRUE);
    return;
  }
  // Only an invisible view can be suspended, and an invisible one draws nothing.
  page->controller->put_IsVisible(FALSE);
  if (memory) memory->put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW);
  if (auto suspending = query<ICoreWebView2_3>(page->view.Get(), IID_ICoreWebView2_3)) {
    // A refusal (the engine found something running) leaves the page awake: no harm.
    suspending->TrySuspend(
        make_handler<ICoreWebView2TrySuspendCompletedHandler, IID_ICoreWebView2TrySuspendCompletedHandler>(
            [](HRESULT, BOOL) { return S_OK; })
            .Get());
  }
}

void WebView2Host::emit(HWND window, std::string_view event, const nlohmann::ordered_json& payload) {
  Page* page = page_of(window);
  if (page == nullptr || !page->view) return;  // no view (yet): as a page still loading, it misses the event
  nlohmann::ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  page->view->PostWebMessageAsJson(widen(json_text(message)).c_str());
}

}  // namespace larkspan::win32
