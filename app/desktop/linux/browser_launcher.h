#pragma once
// Opens an address in the user's default browser through xdg-open.
#include <chrono>
#include <string>

#include "larkspan/services.h"

namespace larkspan::linux_backend {

class XdgOpenLauncher : public BrowserLauncher {
 public:
  // `program` is looked up on PATH; tests point it at a stand-in.
  explicit XdgOpenLauncher(std::string program = "xdg-open",
                           std::chrono::milliseconds grace = std::chrono::milliseconds(1500))
      : program_(std::move(program)), grace_(grace) {}
  // False when xdg-open cannot be started, or ends with a failure within the grace
  // period (it found no browser); blocks for at most the grace period.
  bool launch(const std::string& address) override;

 private:
  std::string program_;
  std::chrono::milliseconds grace_;
};

}  // namespace larkspan::linux_backend
