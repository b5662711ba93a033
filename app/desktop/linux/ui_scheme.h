#pragma once
// The program's own URI scheme, "larkspan://app/<file>", which serves the embedded ui/
// files to the web views with the pages' content-security policy as a response header
// (the origin and the responses are shared with the other engines: pages/ui_origin.h).
#include <webkit2/webkit2.h>

#include "pages/ui_origin.h"

namespace larkspan::linux_backend {

using pages::is_ui_address;
using pages::ui_address;
using pages::ui_origin;
using pages::ui_scheme;

// Registers the scheme on the context (and marks it secure, so the pages count as a
// secure context).
void register_ui_scheme(WebKitWebContext* context);

}  // namespace larkspan::linux_backend
