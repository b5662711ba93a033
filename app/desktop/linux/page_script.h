#pragma once
// The script every page gets before its own scripts: ui/shell.js (window.__LARKSPAN__,
// built into the program with the other pages) run with WebKit's transport. Calls go
// as {cmd, args: JSON text} to the "larkspan" script message handler, whose reply is
// the answer's text; events arrive through window.__LARKSPAN_EVENT__(name, payload),
// which the native side evaluates.
#include <string>

#include <nlohmann/json.hpp>

#include "embedded_files.h"
#include "larkspan/build_config.h"

namespace larkspan::linux_backend {

inline constexpr const char* page_message_handler = "larkspan";

inline std::string page_script() {
  const EmbeddedFile* shell = find_embedded(ui_files(), "shell.js");
  if (shell == nullptr) return {};
  // The channel is taken before any page script runs, so a page cannot swap it.
  const std::string transport =
      "{platform: 'linux', site: " + nlohmann::json(build::site_base).dump() +
      ", send: ((channel) => (cmd, args) => channel.postMessage({cmd, args}))"
      "(window.webkit.messageHandlers." + page_message_handler + ")}";
  return "(" + std::string(reinterpret_cast<const char*>(shell->data), shell->size) + ")(" + transport +
         ");";
}

}  // namespace larkspan::linux_backend
