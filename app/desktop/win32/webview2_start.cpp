#include "webview2_start.h"

#include "data_folder.h"
#include "webview2_host.h"
#include "webview2_loader.h"

namespace larkspan::win32 {

std::unique_ptr<WebViewHost> start_webview2() {
  auto loader = WebView2Loader::load();
  if (!loader) {
    log_windows_stay_empty(loader.error().message);
    return std::make_unique<NoWebViewHost>();
  }
  auto folder = local_data_folder();
  if (!folder) {
    log_windows_stay_empty(folder.error().message);
    return std::make_unique<NoWebViewHost>();
  }
  auto shared_loader = std::make_shared<WebView2Loader>(std::move(*loader));
  WebView2Host::Options options;
  options.user_data_folder = (*folder / L"WebView2").wstring();
  options.page_script = WebView2Host::page_script();
#ifdef LARKSPAN_DEV_TOOLS
  options.dev_tools = true;
#endif
  auto host = std::make_unique<WebView2Host>(
      [shared_loader](PCWSTR user_data, ICoreWebView2EnvironmentOptions* environment_options,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
        return shared_loader->create_environment()(nullptr, user_data, environment_options, done);
      },
      std::move(options));
  host->start();
  return host;
}

}  // namespace larkspan::win32
