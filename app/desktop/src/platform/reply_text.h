#pragma once
// The one written form of a command's answer, read by the page-side script of every
// engine (ui/shell.js) and written by the simulator for each of its answers:
//   {"ok": result} or {"err": failure text}
// compact, on one line; bytes that are not UTF-8 become U+FFFD, so it always writes.
// Header only, like the rest of the seam, so a backend library needs nothing more.
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace larkspan::platform {

// The failure every engine answers a message from one of the program's own pages with
// when it is not a call (no command name, or arguments that are not a JSON text), so
// the page's promise fails at once instead of waiting for an answer that never comes.
inline constexpr std::string_view malformed_call_text = "That message is not a command call.";

inline std::string reply_text(const CommandReply& reply) {
  // Ordered, so that the result's members reach the page in the order the command
  // wrote them.
  nlohmann::ordered_json wrapped;
  if (reply.ok()) {
    wrapped["ok"] = reply.value();
  } else {
    wrapped["err"] = reply.error().message;
  }
  return wrapped.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace larkspan::platform
