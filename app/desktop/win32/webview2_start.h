#pragma once
// The program's web engine: a WebView2Host started through the loader beside the
// executable, with its profile in the local application-data folder. When the loader
// or the folder is missing, one "clip: " line says so and the windows stay empty.
#include <memory>

#include "web_view_host.h"

namespace larkspan::win32 {

std::unique_ptr<WebViewHost> start_webview2();

}  // namespace larkspan::win32
