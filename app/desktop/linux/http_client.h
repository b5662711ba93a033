#pragma once
// One HTTPS GET through libcurl, verified against the system's certificate store.
#include "larkspan/services.h"

namespace larkspan::linux_backend {

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient();
  Result<HttpResponse> get(const HttpRequest& request) override;

  // For tests against a local server: trust this PEM bundle instead of the system's.
  void set_ca_file_for_tests(std::string path) { ca_file_ = std::move(path); }

 private:
  std::string ca_file_;
};

}  // namespace larkspan::linux_backend
