// The update check over the real HTTPS client against a local server with a certificate
// made for the test: redirects, error statuses, unreadable manifests, HTTPS-only
// redirects, an untrusted certificate and a server that stops answering.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "http_client.h"
#include "larkspan/update.h"

namespace {

namespace fs = std::filesystem;
using larkspan::linux_backend::CurlHttpClient;

const char* const failure_for_localhost =
    "Couldn\u2019t reach localhost. Check the connection and try again.";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A certificate authority made for this run, and a server certificate it signed for
// "localhost" and 127.0.0.1.
bool make_certificates(const fs::path& dir) {
  std::ofstream(dir / "ext.cnf") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                    "basicConstraints=CA:FALSE\n"
                                    "extendedKeyUsage=serverAuth\n";
  const std::string d = "'" + dir.string() + "'";
  const std::string quiet = " >/dev/null 2>&1";
  return run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
             " -subj '/CN=Larkspan test CA' -keyout " + d + "/ca.key -out " + d + "/ca.pem" +
             " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign" + quiet) &&
         run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost"
             " -keyout " + d + "/server.key -out " + d + "/server.csr" + quiet) &&
         run("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
             "/ca.key -CAcreateserial -extfile " + d + "/ext.cnf -out " + d + "/server.pem" + quiet);
}

// The Python server of https_server.py, ended when its standard input closes.
class LocalServer {
 public:
  bool start(const fs::path& dir) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      const std::string cert = (dir / "server.pem").string();
      const std::string key = (dir / "server.key").string();
      execlp("python3", "python3", LARKSPAN_HTTPS_SERVER, cert.c_str(), key.c_str(), nullptr);
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    FILE* out = fdopen(from_child[0], "r");
    if (!out) return false;
    char line[32] = {};
    const bool got = std::fgets(line, sizeof line, out) != nullptr;
    std::fclose(out);
    if (!got) return false;
    port_ = std::atoi(line);
    return port_ > 0;
  }
  ~LocalServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

class UpdateCheckHttps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("larkspan-update-" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    if (!make_certificates(*dir_)) return;
    server_ = new LocalServer;
    if (!server_->start(*dir_)) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::error_code ignored;
    fs::remove_all(*dir_, ignored);
    delete dir_;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "the local HTTPS server did not start (openssl or python3 missing?)";
    trusting_.set_ca_file_for_tests((*dir_ / "ca.pem").string());
  }
  static std::string base(const std::string& host, const std::string& cased) {
    return "https://" + host + ":" + std::to_string(server_->port()) + "/" + cased;
  }

  static fs::path* dir_;
  static LocalServer* server_;
  CurlHttpClient trusting_;
};

fs::path* UpdateCheckHttps::dir_ = nullptr;
LocalServer* UpdateCheckHttps::server_ = nullptr;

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
  for (const char* cased :
       {"notfound", "servererror", "badmanifest", "twice", "plainredirect", "loop"}) {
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
