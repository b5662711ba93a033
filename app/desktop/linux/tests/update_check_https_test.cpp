// The update check over the real HTTPS client against the local server
// (https_server.py): redirects, error statuses, unreadable manifests, HTTPS-only
// redirects, an untrusted certificate and a server that stops answering.
#include <string>

#include <gtest/gtest.h>

#include "http_client.h"
#include "https_server.h"
#include "larkspan/update.h"

namespace {

using larkspan::linux_backend::CurlHttpClient;

const char* const failure_for_localhost =
    "Couldn\u2019t reach localhost. Check the connection and try again.";

class UpdateCheckHttps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new larkspan::testing::LocalHttpsServer;
    if (!server_->start()) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "the local HTTPS server did not start (openssl or python3 missing?)";
    trusting_.set_ca_file_for_tests(server_->ca_file());
  }
  static std::string base(const std::string& host, const std::string& cased) {
    return server_->url(host, "/" + cased);
  }

  static inline larkspan::testing::LocalHttpsServer* server_ = nullptr;
  CurlHttpClient trusting_;
};

TEST_F(UpdateCheckHttps, AnswersFromTheManifestDirectlyAndAfterARedirect) {
  for (const char* cased : {"ok", "redirect"}) {
    SCOPED_TRACE(cased);
    auto answer = larkspan::update_check(trusting_, base("localhost", cased));
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(answer->dump(), R"({"current":"0.2.0","latest":" v0.3 ","newer":true})");
  }
}

TEST_F(UpdateCheckHttps, EveryFailureIsTheOneSentence) {
  // 404 and 503 after any redirects; unreadable manifests; a redirect to plain HTTP; a
  // redirect loop longer than five hops.
  for (const char* cased : {"notfound", "servererror", "badmanifest", "twice", "plainredirect", "loop"}) {
    SCOPED_TRACE(cased);
    auto answer = larkspan::update_check(trusting_, base("localhost", cased));
    ASSERT_FALSE(answer.ok()) << answer->dump();
    EXPECT_EQ(answer.error().message, failure_for_localhost);
  }
}

TEST_F(UpdateCheckHttps, ACertificateTheSystemDoesNotTrustIsRefused) {
  CurlHttpClient system_roots;
  auto answer = larkspan::update_check(system_roots, base("localhost", "ok"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, failure_for_localhost);
}

TEST_F(UpdateCheckHttps, NothingListeningIsTheOneSentence) {
  // Port 1 needs rights nobody gives a test: the connection is refused.
  auto answer = larkspan::update_check(trusting_, "https://localhost:1");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, failure_for_localhost);
}

TEST_F(UpdateCheckHttps, AServerThatStopsAnsweringEndsWithTheSentence) {
  // Only the request's own overall limit ends this one.
  auto answer = larkspan::update_check(trusting_, base("localhost", "slow"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().message, failure_for_localhost);
}

}  // namespace
