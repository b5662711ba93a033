#pragma once
// The local HTTPS server of https_server.py for a test suite: a folder of its own with
// the certificates the server makes, and the server process, ended when its standard
// input closes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace larkspan::testing {

class LocalHttpsServer {
 public:
  // False when the server did not come up (python3 or openssl missing).
  bool start() {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      const std::string dir = folder_.path().string();
      execlp("python3", "python3", LARKSPAN_HTTPS_SERVER, dir.c_str(), nullptr);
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
  ~LocalHttpsServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  int port() const { return port_; }
  // The root the server's certificate chains to: trusted by the tests only.
  std::string ca_file() const { return (folder_.path() / "ca.pem").string(); }
  std::string url(const std::string& host, const std::string& path) const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  TempFolder folder_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
};

}  // namespace larkspan::testing
