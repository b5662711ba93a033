#include "threads.h"

#include <system_error>
#include <thread>

namespace larkspan::win32 {

Status Win32Threads::start(std::string_view name, std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();  // never joined: it ends with the process
  } catch (const std::system_error& e) {
    return Error{"cannot start the " + std::string(name) + " thread: " + e.what()};
  }
  return {};
}

void Win32Threads::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace larkspan::win32
