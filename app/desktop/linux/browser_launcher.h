#pragma once
// Opens an address in the user's default browser through xdg-open.
#include <string>

#include "larkspan/services.h"

namespace larkspan::linux_backend {

class XdgOpenLauncher : public BrowserLauncher {
 public:
  // `program` is looked up on PATH; tests point it at a stand-in.
  explicit XdgOpenLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}
  bool launch(const std::string& address) override;

 private:
  std::string program_;
};

}  // namespace larkspan::linux_backend
