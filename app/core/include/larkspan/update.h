#pragma once
// The update check: on demand only, one HTTPS GET of a small public version file on the
// maker's site, compared with the program's own version. Nothing about the user or the
// clipboard is sent, nothing is cached and nothing is written.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "larkspan/build_config.h"
#include "larkspan/result.h"
#include "larkspan/services.h"

namespace larkspan {

inline constexpr std::string_view manifest_path = "/downloads/clipboard.json";
inline constexpr std::string_view product_page_path = "/clipboard";
// The manifest's version is answered cut to this many code points.
inline constexpr std::size_t max_latest_chars = 20;

// "VantorelClipboard/" followed by the program's version.
std::string update_user_agent();

// The manifest's `version`. Unreadable (an error) when the body is not one JSON object
// followed by nothing but white space, a member is given twice, `version` is missing or
// not a text, or `page` is neither a text nor null.
Result<std::string> read_manifest(std::string_view body);

// Whether `latest` names a greater version than `current`: both trimmed, leading
// lower-case "v"s dropped, split at "."; each piece a u64 when it is only digits (one
// leading "+" allowed) and fits, else 0; compared element by element, a missing element
// reading as 0.
bool version_newer(std::string_view latest, std::string_view current);

// The host name of an https origin ("https://example.com:8443" gives "example.com").
std::string host_of(std::string_view base);

// "Couldn’t reach {host}. Check the connection and try again."
std::string update_failure_sentence(std::string_view base = build::site_base);

// update_check: {"current","latest","newer"} in that order, or the failure sentence for
// any failure (transport, a status of 400 or more, an unreadable manifest). Blocks for
// at most the request's 12-second limit.
Result<nlohmann::ordered_json> update_check(HttpClient& http, std::string_view base = build::site_base);

// update_open: the product page in the default browser; true if the browser started.
bool update_open(BrowserLauncher& browser, std::string_view base = build::site_base);

}  // namespace larkspan
