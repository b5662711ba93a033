#include "browser_launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace larkspan::linux_backend {

bool XdgOpenLauncher::launch(const std::string& address) {
  // The address is one argument vector entry: no shell ever sees it.
  std::vector<char*> argv = {program_.data(), const_cast<char*>(address.c_str()), nullptr};

  // The child starts with an empty signal mask and default handlers, whatever the
  // calling thread had blocked.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program_.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;

  // xdg-open itself always starts; whether a browser did shows in how it ends. With no
  // browser to hand over to it gives up within moments with a failure status. When it
  // hands over to a running browser it ends at once with success; when it starts the
  // browser itself it stays until the browser ends, so one still running after the
  // grace period has started a browser.
  const auto deadline = std::chrono::steady_clock::now() + grace_;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return true;  // collected by someone else: nothing to tell
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Not waited for any longer; a short-lived thread collects the exit status so that no
  // zombie stays behind.
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child is reaped by nobody until we exit; the browser still opens.
  }
  return true;
}

}  // namespace larkspan::linux_backend
