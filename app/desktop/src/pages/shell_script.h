#pragma once
// The script every engine runs in each page before the page's own scripts: ui/shell.js
// (window.__LARKSPAN__), called with the engine's transport object, whose `send` is the
// only part that differs between engines.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "larkspan/build_config.h"
#include "pages/embedded_files.h"

namespace larkspan::pages {

// `platform` is "linux" or "windows"; `send` a script expression for the transport's
// send(cmd, argsText) -> Promise of the answer's text. Empty when shell.js is missing.
inline std::string shell_script(std::string_view platform, std::string_view send) {
  const EmbeddedFile* shell = find_embedded(ui_files(), "shell.js");
  if (shell == nullptr) return {};
  const std::string transport = "{platform: '" + std::string(platform) +
                                "', site: " + nlohmann::json(build::site_base).dump() +
                                ", send: " + std::string(send) + "}";
  return "(" + std::string(reinterpret_cast<const char*>(shell->data), shell->size) + ")(" + transport + ");";
}

}  // namespace larkspan::pages
