/*
 * shell.js — the pages' script interface to the native side, window.__LARKSPAN__.
 *
 * Every web engine runs this file in each page before the page's own scripts, as
 *   (<this file>)(<transport>);
 * where <transport> is the engine's own small object, the only part that differs:
 *   {
 *     platform: 'linux' | 'windows',
 *     site: 'https://host',           // the site base address
 *     send(cmd, argsText) -> Promise  // carries one call to the native side; resolves
 *                                     // with the answer's text, {"ok": result} or
 *                                     // {"err": failure text}
 *   }
 * The native side delivers events by evaluating window.__LARKSPAN_EVENT__(name, payload).
 */
(transport) => {
  'use strict';
  const listeners = new Map();
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const shell = Object.freeze({
    platform: transport.platform,
    site: transport.site,
    invoke(cmd, args) {
      let text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        return Promise.reject(String(e));
      }
      return transport.send(String(cmd), text).then((answer) => {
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
}
