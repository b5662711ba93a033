// The libcurl client against the local HTTPS server (https_server.py).
#include <gtest/gtest.h>

#include <string>

#include "http_client.h"
#include "https_server.h"

namespace lb = larkspan::linux_backend;
using namespace std::chrono_literals;

namespace {

class HttpsClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new larkspan::testing::LocalHttpsServer;
    ASSERT_TRUE(server_->start()) << "the local HTTPS server did not start";
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  larkspan::Result<larkspan::HttpResponse> get(const std::string& path,
                                               std::chrono::milliseconds limit = 12000ms,
                                               std::size_t max_body = 1 << 20) {
    lb::CurlHttpClient client;
    client.set_ca_file_for_tests(server_->ca_file());
    larkspan::HttpRequest request;
    request.url = server_->url("localhost", path);
    request.user_agent = "VantorelClipboard/0.2.0";
    request.total_limit = limit;
    request.max_body_bytes = max_body;
    return client.get(request);
  }

  static inline larkspan::testing::LocalHttpsServer* server_ = nullptr;
};

}  // namespace

TEST_F(HttpsClient, SendsTheUserAgentAndFollowsHttpsRedirects) {
  auto direct = get("/ua");
  ASSERT_TRUE(direct.ok()) << direct.error().message;
  EXPECT_EQ(direct->status, 200);
  EXPECT_EQ(direct->body, "VantorelClipboard/0.2.0");
  auto redirected = get("/redirect");
  ASSERT_TRUE(redirected.ok()) << redirected.error().message;
  EXPECT_EQ(redirected->body, "VantorelClipboard/0.2.0");
}

TEST_F(HttpsClient, AnErrorStatusIsAResponse) {
  auto missing = get("/missing");
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
}

TEST_F(HttpsClient, RefusesPlainHttpUnknownCertificatesLongBodiesAndSlowServers) {
  EXPECT_FALSE(get("/to-http").ok());
  EXPECT_FALSE(get("/big", 12000ms, 1000).ok());
  EXPECT_FALSE(get("/wait", 500ms).ok());
  // Without the test's own root the certificate is not trusted.
  lb::CurlHttpClient plain;
  larkspan::HttpRequest request;
  request.url = server_->url("localhost", "/ua");
  EXPECT_FALSE(plain.get(request).ok());
  request.url = "http://localhost:" + std::to_string(server_->port()) + "/ua";
  EXPECT_FALSE(plain.get(request).ok());
}
