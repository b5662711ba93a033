#pragma once
// Plain detached threads with the default stack size, and plain sleeps.
#include "platform/threads.h"

namespace larkspan::win32 {

class Win32Threads final : public platform::Threads {
 public:
  Status start(std::string_view name, std::function<void()> body) override;
  void sleep(std::chrono::milliseconds duration) override;
};

}  // namespace larkspan::win32
