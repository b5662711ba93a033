#pragma once
// The WebView2 loader, WebView2Loader.dll, which ships beside larkspan.exe: it finds the
// installed WebView2 runtime and starts its environment. Loaded by its full path in the
// executable's own folder, never through the library search path.
#include <windows.h>

#include <WebView2.h>

#include "larkspan/result.h"

namespace larkspan::win32 {

class WebView2Loader {
 public:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
      PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

  // The loader beside the running executable; an error names what is missing.
  static Result<WebView2Loader> load();
  ~WebView2Loader();
  WebView2Loader(WebView2Loader&& other) noexcept;
  WebView2Loader& operator=(WebView2Loader&&) = delete;
  WebView2Loader(const WebView2Loader&) = delete;
  WebView2Loader& operator=(const WebView2Loader&) = delete;

  // CreateCoreWebView2EnvironmentWithOptions, valid while this object lives.
  CreateEnvironment create_environment() const { return create_; }

 private:
  WebView2Loader(HMODULE module, CreateEnvironment create) : module_(module), create_(create) {}
  HMODULE module_ = nullptr;
  CreateEnvironment create_ = nullptr;
};

}  // namespace larkspan::win32
