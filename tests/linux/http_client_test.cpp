// The libcurl client against a local HTTPS server with a certificate made for the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "http_client.h"

namespace lb = larkspan::linux_backend;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class HttpsClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/larkspan-https-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
    std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                       "-addext subjectAltName=DNS:localhost -keyout " + key + " -out " + cert + " 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::string start = "python3 " LARKSPAN_TEST_HTTPS_SERVER " " + cert + " " + key;
    server_ = popen(start.c_str(), "r");
    ASSERT_NE(server_, nullptr);
    ASSERT_EQ(std::fscanf(server_, "%d %d", &pid_, &port_), 2);
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (server_ != nullptr) pclose(server_);
    fs::remove_all(dir_);
  }

  larkspan::Result<larkspan::HttpResponse> get(const std::string& path, std::chrono::milliseconds limit = 12000ms,
                                               std::size_t max_body = 1 << 20) {
    lb::CurlHttpClient client;
    client.set_ca_file_for_tests((dir_ / "cert.pem").string());
    larkspan::HttpRequest request;
    request.url = "https://localhost:" + std::to_string(port_) + path;
    request.user_agent = "VantorelClipboard/0.2.0";
    request.total_limit = limit;
    request.max_body_bytes = max_body;
    return client.get(request);
  }

  static inline fs::path dir_;
  static inline FILE* server_ = nullptr;
  static inline int pid_ = 0;
  static inline int port_ = 0;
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
  EXPECT_FALSE(get("/slow", 500ms).ok());
  // Without the test's own root the certificate is not trusted.
  lb::CurlHttpClient plain;
  larkspan::HttpRequest request;
  request.url = "https://localhost:" + std::to_string(port_) + "/ua";
  EXPECT_FALSE(plain.get(request).ok());
  request.url = "http://localhost:" + std::to_string(port_) + "/ua";
  EXPECT_FALSE(plain.get(request).ok());
}
