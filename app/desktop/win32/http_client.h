#pragma once
// One GET through WinHTTP, part of Windows: the system's certificate checks, no cookies,
// no credentials, redirects followed here (so each hop is checked to stay on https) and
// one time limit for the whole request.
#include <string>
#include <string_view>

#include "larkspan/services.h"

namespace larkspan::win32 {

// Where a redirect's Location leads from `base` (an absolute address): absolute,
// scheme-relative, host-relative or path-relative. Nothing when it cannot be read.
std::optional<std::string> resolve_location(std::string_view base, std::string_view location);

class WinHttpClient final : public HttpClient {
 public:
  Result<HttpResponse> get(const HttpRequest& request) override;

  // Tests talk to a plain-http server on the loopback; the program never sets this.
  void allow_plain_http_for_tests() { plain_http_allowed_ = true; }

 private:
  bool plain_http_allowed_ = false;
};

}  // namespace larkspan::win32
