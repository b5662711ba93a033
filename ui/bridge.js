/*
 * bridge.js — the main window's one way to the native side: window.VTClip.
 *
 * The shell's script interface (what the program injects before any page script runs):
 *
 *   window.__LARKSPAN__ = {
 *     invoke(cmd, args) -> Promise   // resolves with the command's JSON result,
 *                                    // rejects with the failure text (a string)
 *     listen(event, handler)         // handler(payload) for every emit of that event
 *     platform: "linux" | "windows"  // the system the program runs on
 *     site: "https://host"           // optional: the site base address (the version note
 *                                    // names its host)
 *   }
 *
 * When that object exists, VTClip calls one command per method through invoke and
 * subscribes through listen. When it is missing, the page was opened in an ordinary
 * browser and VTClip is the demo of demo.js, with invented items; it never stands in
 * for a failing real interface. The bridge carries requests and answers only: it does not filter,
 * sort, cut or limit anything. The bubble's page (pick.js) talks to __LARKSPAN__ itself.
 */
(function () {
  'use strict';

  const shell = window.__LARKSPAN__;

  function real(shell) {
    const call = (cmd, args) => {
      try {
        return Promise.resolve(shell.invoke(cmd, args || {}));
      } catch (err) {
        return Promise.reject(err);
      }
    };
    // Window controls must keep working when one call fails, so their failures turn
    // into fixed answers instead of rejections.
    const fixed = (cmd, args, fallback) => call(cmd, args).then(
      (value) => (fallback === undefined ? undefined : value),
      () => fallback);
    const on = (event, fn, withPayload) => {
      if (typeof shell.listen !== 'function') return;
      shell.listen(event, withPayload ? (payload) => fn(payload) : () => fn());
    };
    return {
      demo: false,
      platform: typeof shell.platform === 'string' ? shell.platform : 'windows',
      site: typeof shell.site === 'string' ? shell.site : '',
      list: (q) => call('clip_list', { query: q ? String(q) : '' }),
      paste: (id) => call('clip_paste', { id }),
      pin: (id) => call('clip_pin', { id }),
      unpin: (id) => call('clip_unpin', { id }),
      remove: (id) => call('clip_remove', { id }),
      clear: () => call('clip_clear'),
      undo: () => call('clip_undo'),
      peek: (id) => call('clip_peek', { id }),
      pause: (on) => call('clip_pause', { on }),
      keep: () => call('clip_keep'),
      state: () => call('clip_state'),
      close: () => call('clip_close'),
      open: (id, action) => call('clip_open', { id, action }),
      settings: () => call('settings_get'),
      setSettings: (patch) => call('settings_set', { patch }),
      openAccessibility: () => call('open_accessibility'),
      setAutostart: (on) => call('autostart_set', { on }),
      updateCheck: () => call('update_check'),
      updateOpen: () => call('update_open'),
      drag: () => call('clip_drag').then((v) => v, () => false),
      winPos: () => call('clip_win_pos').then((v) => v, () => null),
      winMove: (x, y) => fixed('clip_win_move', { x, y }, undefined),
      winMin: () => fixed('clip_win_min', {}, undefined),
      winMax: () => call('clip_win_max').then((v) => v, () => null),
      winFull: () => call('clip_win_full').then((v) => v, () => null),
      winState: () => call('clip_win_state').then((v) => v, () => null),
      onRefusal: (fn) => on('clip:refused', fn, true),
      onChange: (fn) => on('clip:changed', fn, false),
      onPasteFailed: (fn) => on('clip:paste-failed', fn, true),
      onWindow: (fn) => on('clip:window', fn, true),
    };
  }

  Object.defineProperty(window, 'VTClip', {
    value: Object.freeze(shell ? real(shell) : window.__LARKSPAN_DEMO__()),
    writable: false,
    configurable: false,
  });
})();
