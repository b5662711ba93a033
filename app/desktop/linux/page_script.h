#pragma once
// The shell's script interface, injected into every page before the page's own scripts
// run:
//   window.__LARKSPAN__ = { invoke(cmd, args) -> Promise, listen(event, handler), platform, site }
// (`site`, the site base address the version note names, is filled in by page_script_with_site).
// invoke posts {cmd, args: JSON text} to the "larkspan" message handler; the native side
// answers with JSON text {"ok": result} or {"err": failure text}, and the promise
// resolves with the result or rejects with the text. Events arrive through
// window.__LARKSPAN_EVENT__(name, payload), which the native side evaluates.
#include <string>

#include <nlohmann/json.hpp>

#include "larkspan/build_config.h"

namespace larkspan::linux_backend {

inline constexpr const char* page_message_handler = "larkspan";

inline constexpr const char* page_script = R"JS(
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.larkspan;
  const listeners = new Map();
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const shell = Object.freeze({
    platform: 'linux',
    site: __SITE__,
    invoke(cmd, args) {
      let text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        return Promise.reject(String(e));
      }
      return channel.postMessage({ cmd: String(cmd), args: text }).then((answer) => {
        const reply = JSON.parse(answer);
        if (own(reply, 'err')) throw reply.err;
        return reply.ok;
      });
    },
    listen(event, handler) {
      if (typeof handler !== 'function') return () => {};
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
  });
  const deliver = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try { handler(payload); } catch (e) { console.error(e); }
    }
  };
  Object.defineProperty(window, '__LARKSPAN__', { value: shell });
  Object.defineProperty(window, '__LARKSPAN_EVENT__', { value: deliver });
  // The pages never see item texts and have no business with the system clipboard.
  try {
    Object.defineProperty(Navigator.prototype, 'clipboard', { get: () => undefined });
  } catch (_) { /* already locked down */ }
})();
)JS";

// The script with the site base address put in as a JS string literal (JSON is valid JS).
inline std::string page_script_with_site() {
  std::string script = page_script;
  const std::string placeholder = "__SITE__";
  script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(build::site_base).dump());
  return script;
}

}  // namespace larkspan::linux_backend
