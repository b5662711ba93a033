#pragma once
// The pages' own origin, "larkspan://app", from which every web engine serves the
// embedded ui/ files, and the response each engine gives for an address in it: the file
// with its type and the pages' content-security policy, or 404. Nothing is read from disk.
#include <array>
#include <span>
#include <utility>
#include <string>
#include <string_view>

#include "pages/embedded_files.h"
#include "platform/page_policy.h"

namespace larkspan::pages {

inline constexpr const char* ui_scheme = "larkspan";
inline constexpr const char* ui_origin = "larkspan://app";

// The address of a page of ui/ ("index.html" -> "larkspan://app/index.html").
inline std::string ui_address(std::string_view page) {
  return std::string(ui_origin) + "/" + std::string(page);
}

// Whether an address lies inside the pages' own origin (the only place a view may go).
inline bool is_ui_address(std::string_view address) {
  const std::string prefix = std::string(ui_origin) + "/";
  return address.substr(0, prefix.size()) == prefix;
}

inline const char* content_type_of(std::string_view name) {
  auto ends = [&](std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".json")) return "application/json";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

// What an engine answers for a request: the embedded file, or null for 404.
struct PageResponse {
  int status = 404;
  const char* reason = "Not Found";
  const char* content_type = "text/plain";
  std::span<const unsigned char> body;
};

// The file an address of the pages' origin names (query and fragment ignored).
inline PageResponse serve_page(std::string_view address) {
  if (!is_ui_address(address)) return {};
  std::string_view path = address.substr(std::string_view(ui_origin).size() + 1);
  path = path.substr(0, path.find_first_of("?#"));
  const EmbeddedFile* file = find_embedded(ui_files(), path);
  if (file == nullptr) return {};
  return {200, "OK", content_type_of(path), {file->data, file->size}};
}

// The headers every response carries, in order: its type, the policy, no sniffing of
// the type (a script must be served as one) and no caching.
inline std::array<std::pair<const char*, const char*>, 4> response_headers(const PageResponse& response) {
  return {{{"Content-Type", response.content_type},
           {"Content-Security-Policy", platform::content_security_policy},
           {"X-Content-Type-Options", "nosniff"},
           {"Cache-Control", "no-store"}}};
}

}  // namespace larkspan::pages
