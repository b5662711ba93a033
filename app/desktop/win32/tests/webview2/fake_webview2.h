#pragma once
// Fake WebView2 objects for the host's tests: an environment that makes controllers at
// once, a controller and a web view that record what the host asks of them and keep its
// handlers, settings that remember every switch, and the event-argument objects a test
// hands to those handlers. The stubs they derive from are generated from the SDK header.
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webview2_com.h"
#include "webview2_stubs.h"

namespace larkspan::win32::testing {

inline std::wstring from(LPCWSTR text) { return text != nullptr ? std::wstring(text) : std::wstring(); }

class FakeSettings final : public StubICoreWebView2Settings6 {
 public:
  std::map<std::string, BOOL> values;
#define LARKSPAN_FAKE_SWITCH(name)                            \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override { \
    values[#name] = value;                                    \
    return S_OK;                                              \
  }
  LARKSPAN_FAKE_SWITCH(IsScriptEnabled)
  LARKSPAN_FAKE_SWITCH(IsWebMessageEnabled)
  LARKSPAN_FAKE_SWITCH(AreDefaultScriptDialogsEnabled)
  LARKSPAN_FAKE_SWITCH(IsStatusBarEnabled)
  LARKSPAN_FAKE_SWITCH(AreDevToolsEnabled)
  LARKSPAN_FAKE_SWITCH(AreDefaultContextMenusEnabled)
  LARKSPAN_FAKE_SWITCH(AreHostObjectsAllowed)
  LARKSPAN_FAKE_SWITCH(IsZoomControlEnabled)
  LARKSPAN_FAKE_SWITCH(IsBuiltInErrorPageEnabled)
  LARKSPAN_FAKE_SWITCH(AreBrowserAcceleratorKeysEnabled)
  LARKSPAN_FAKE_SWITCH(IsPasswordAutosaveEnabled)
  LARKSPAN_FAKE_SWITCH(IsGeneralAutofillEnabled)
  LARKSPAN_FAKE_SWITCH(IsPinchZoomEnabled)
  LARKSPAN_FAKE_SWITCH(IsSwipeNavigationEnabled)
#undef LARKSPAN_FAKE_SWITCH
};

class FakeWebView final : public StubICoreWebView2_19 {
 public:
  FakeWebView() { settings.Attach(new FakeSettings()); }
  FakeSettings& switches() { return *static_cast<FakeSettings*>(settings.Get()); }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    return settings.CopyTo(reinterpret_cast<ICoreWebView2Settings**>(out));
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigations.push_back(from(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
    scripts.push_back(from(script));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    filters.push_back(from(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    posted.push_back(from(json));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TrySuspend(ICoreWebView2TrySuspendCompletedHandler* done) override {
    suspended = true;
    return done != nullptr ? done->Invoke(S_OK, TRUE) : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Resume() override {
    suspended = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  put_MemoryUsageTargetLevel(COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL level) override {
    memory_level = level;
    return S_OK;
  }
#define LARKSPAN_FAKE_EVENT(event, Handler, field)                                                  \
  HRESULT STDMETHODCALLTYPE add_##event(Handler* handler, EventRegistrationToken* token) override { \
    field = handler;                                                                                \
    token->value = 1;                                                                               \
    return S_OK;                                                                                    \
  }
  LARKSPAN_FAKE_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting)
  LARKSPAN_FAKE_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                      frame_navigation_starting)
  LARKSPAN_FAKE_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_requested)
  LARKSPAN_FAKE_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permission_requested)
  LARKSPAN_FAKE_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, download_starting)
  LARKSPAN_FAKE_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                      web_resource_requested)
  LARKSPAN_FAKE_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, web_message_received)
  LARKSPAN_FAKE_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed)
#undef LARKSPAN_FAKE_EVENT

  ComPtr<ICoreWebView2Settings> settings;
  std::vector<std::wstring> navigations;
  std::vector<std::wstring> scripts;
  std::vector<std::wstring> filters;
  std::vector<std::wstring> posted;
  bool suspended = false;
  std::optional<COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL> memory_level;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  ComPtr<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
  ComPtr<ICoreWebView2DownloadStartingEventHandler> download_starting;
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
};

class FakeController final : public StubICoreWebView2Controller2 {
 public:
  FakeController() { view.Attach(new FakeWebView()); }
  FakeWebView& web() { return *static_cast<FakeWebView*>(view.Get()); }

  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    // An upcast: the SDK header declares no compiler-known identifier for QueryInterface here.
    *out = view.Get();
    view->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    visible = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    background = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    ++focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    closed = true;
    return S_OK;
  }

  ComPtr<ICoreWebView2_19> view;
  BOOL visible = FALSE;
  RECT bounds{};
  std::optional<COREWEBVIEW2_COLOR> background;
  int focus_moves = 0;
  bool closed = false;
};

class FakeResponse final : public StubICoreWebView2WebResourceResponse {
 public:
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

// Makes a controller for each window at once and keeps them by window.
class FakeEnvironment final : public StubICoreWebView2Environment {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    ComPtr<ICoreWebView2Controller2> controller;
    controller.Attach(new FakeController());
    controllers[window] = controller;
    return done->Invoke(S_OK, controller.Get());
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    auto* response = new FakeResponse();
    response->status = status;
    response->reason = from(reason);
    response->headers = from(headers);
    if (content != nullptr) {
      char buffer[4096];
      ULONG read = 0;
      while (SUCCEEDED(content->Read(buffer, sizeof buffer, &read)) && read > 0)
        response->body.append(buffer, read);
    }
    *out = response;
    return S_OK;
  }
  FakeController& controller(HWND window) {
    return *static_cast<FakeController*>(controllers.at(window).Get());
  }

  std::map<HWND, ComPtr<ICoreWebView2Controller2>> controllers;
};

class FakeNavigationArgs final : public StubICoreWebView2NavigationStartingEventArgs {
 public:
  explicit FakeNavigationArgs(std::wstring uri) : uri(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = give_string(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  std::wstring uri;
  BOOL cancel = FALSE;
};

class FakeNewWindowArgs final : public StubICoreWebView2NewWindowRequestedEventArgs {
 public:
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    given_a_window = true;
    return S_OK;
  }
  BOOL handled = FALSE;
  bool given_a_window = false;
};

class FakePermissionArgs final : public StubICoreWebView2PermissionRequestedEventArgs {
 public:
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

class FakeDownloadArgs final : public StubICoreWebView2DownloadStartingEventArgs {
 public:
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
  BOOL cancel = FALSE;
};

class FakeRequest final : public StubICoreWebView2WebResourceRequest {
 public:
  explicit FakeRequest(std::wstring uri) : uri(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = give_string(uri);
    return S_OK;
  }
  std::wstring uri;
};

class FakeResourceArgs final : public StubICoreWebView2WebResourceRequestedEventArgs {
 public:
  explicit FakeResourceArgs(std::wstring uri) { request.Attach(new FakeRequest(std::move(uri))); }
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    return request.CopyTo(out);
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    response = value;
    return S_OK;
  }
  const FakeResponse* answer() const { return static_cast<const FakeResponse*>(response.Get()); }
  ComPtr<ICoreWebView2WebResourceRequest> request;
  ComPtr<ICoreWebView2WebResourceResponse> response;
};

class FakeMessageArgs final : public StubICoreWebView2WebMessageReceivedEventArgs {
 public:
  FakeMessageArgs(std::wstring source, std::wstring json)
      : source(std::move(source)), json(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = give_string(source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override {
    *out = give_string(json);
    return S_OK;
  }
  std::wstring source;
  std::wstring json;
};

class FakeProcessFailedArgs final : public StubICoreWebView2ProcessFailedEventArgs {
 public:
  explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// Makes a fake object with its one reference owned by the returned pointer.
template <class T, class... Args>
ComPtr<T> make_fake(Args&&... args) {
  ComPtr<T> object;
  object.Attach(new T(std::forward<Args>(args)...));
  return object;
}

}  // namespace larkspan::win32::testing
