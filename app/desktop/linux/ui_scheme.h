#pragma once
// The program's own URI scheme, "larkspan://app/<file>", which serves the embedded ui/
// files to the web views with the pages' content-security policy as a response header.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace larkspan::linux_backend {

inline constexpr const char* ui_scheme = "larkspan";
inline constexpr const char* ui_origin = "larkspan://app";

// The address of a page of ui/ ("index.html" -> "larkspan://app/index.html").
std::string ui_address(std::string_view page);

// Whether an address lies inside the pages' own origin (the only place a view may go).
bool is_ui_address(std::string_view address);

// Registers the scheme on the context (and marks it secure, so the pages count as a
// secure context).
void register_ui_scheme(WebKitWebContext* context);

}  // namespace larkspan::linux_backend
