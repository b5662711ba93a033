#pragma once
// The options the WebView2 environment is created with: the runtime version this build
// was compiled against, and the pages' own scheme, "larkspan", registered as a secure
// scheme with an authority ("larkspan://app") that no other origin may reach.
#include "webview2_com.h"

namespace larkspan::win32 {

// A new options object (one reference, the caller's).
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace larkspan::win32
