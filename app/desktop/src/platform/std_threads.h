#pragma once
// The Threads of every real backend: plain detached threads with the default stack
// size. (The simulator has its own, which runs nothing by itself.)
#include <string>
#include <system_error>
#include <thread>

#include "platform/threads.h"

namespace larkspan::platform {

class StdThreads final : public Threads {
 public:
  Status start(std::string_view name, std::function<void()> body) override {
    try {
      std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
      return Error{"could not start the " + std::string(name) + " thread: " + e.what()};
    }
    return {};
  }
};

}  // namespace larkspan::platform
