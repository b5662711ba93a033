#pragma once
// The script every page gets before its own scripts: ui/shell.js (window.__LARKSPAN__,
// built into the program with the other pages) run with WebKit's transport. Calls go
// as {cmd, args: JSON text} to the "larkspan" script message handler, whose reply is
// the answer's text; events arrive through window.__LARKSPAN_EVENT__(name, payload),
// which the native side evaluates.
//
// WebKit offers the message handler to every frame and does not say which frame a message
// came from. The script is injected into the top frame only and sends, with every call,
// a key of its window that it keeps in its closure: a message without that key (from a
// nested frame, or from anything but this script) is refused by the native side, which
// also checks that the top frame shows a page of the program's own origin.
#include <string>

#include <nlohmann/json.hpp>

#include "pages/shell_script.h"

namespace larkspan::linux_backend {

inline constexpr const char* page_message_handler = "larkspan";

inline std::string page_script(const std::string& key) {
  // The channel is taken before any page script runs, so a page cannot swap it.
  return pages::shell_script("linux",
                             "((channel, key) => (cmd, args) => channel.postMessage({cmd, args, key}))"
                             "(window.webkit.messageHandlers." +
                                 std::string(page_message_handler) + ", " + nlohmann::json(key).dump() + ")");
}

}  // namespace larkspan::linux_backend
