/*
 * demo.js — the main window's demo, for looking at the design in an ordinary browser:
 * invented items in memory behind the same methods as window.VTClip (bridge.js), which
 * uses it only when the shell's script interface is missing. It imitates the program's
 * answers roughly and is never part of the real program's behaviour.
 */
(function () {
  'use strict';

  if (window.__LARKSPAN__) return;

  function demo() {
    const now = Date.now();
    const min = 60 * 1000;
    const nextId = 9; // the id the next copy would take: one past the newest below
    let items = [
      { id: 8, text: 'https://example.com/articles/field-notes?ref=clipboard', at: now - 20 * 1000, kind: 'Captured' },
      { id: 7, text: '#121212 #1B1B1B #B676FF #FFFAE6', at: now - 3 * min, kind: 'Captured' },
      { id: 6, text: 'Meeting moved to Thursday 14:30 — room 4B, bring the printed agenda and the budget sheet for Q3.', at: now - 42 * min, kind: 'Pinned' },
      { id: 5, text: 'hello@example.org', at: now - 2 * 60 * min, kind: 'Captured' },
      { id: 4, text: 'git log --oneline --graph --decorate', at: now - 5 * 60 * min, kind: 'Captured' },
      { id: 3, text: '#7FE3B0, #F2B872', at: now - 26 * 60 * min, kind: 'Captured' },
      { id: 2, text: 'Shipping address:\n12 Harbour Lane\nPortsmouth', at: now - 3 * 24 * 60 * min, kind: 'Pinned' },
      { id: 1, text: 'larkspan.example.net/docs', at: now - 6 * 24 * 60 * min, kind: 'Captured' },
    ];
    let paused = false;
    let shelf = []; // what the last removal took, for undo
    let autostart = false;
    const changeFns = [];
    const refusalFns = [];
    const changed = () => changeFns.forEach((fn) => setTimeout(fn, 0));
    const presets = ['CmdOrCtrl+Shift+V', 'Alt+V', 'CmdOrCtrl+Alt+V', 'CmdOrCtrl+Shift+Space'];
    const stored = {
      hotkey: 'CmdOrCtrl+Shift+V', auto_paste: true, keep_days: 7, quick: 'hold',
      quick_pick: 'release', quick_hold_ms: 400, quick_at: 'caret', quick_count: 5,
      quick_close: 'outside', caret_everywhere: false, window_at: 'last', window_pos: null, rev: 1,
    };
    const calls = [];
    const note = (name, args) => { calls.push({ name, args }); };

    const colours = (text) => {
      const pieces = text.split(/[\s,;]+/).filter(Boolean);
      if (!pieces.length || pieces.length > 8) return null;
      const out = [];
      for (const p of pieces) {
        const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(p);
        if (!m) return null;
        const h = m[1].toLowerCase();
        out.push(h.length === 3 ? h.replace(/./g, '$&$&') : h);
      }
      return out;
    };
    const kindOf = (text) => {
      if (colours(text)) return 'colors';
      if (/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text.trim())) return 'email';
      if (/^(https?:\/\/)?[a-z0-9.-]+\.[a-z]{2,}(\/\S*)?$/i.test(text.trim())) return 'link';
      return 'text';
    };
    const preview = (text) => {
      const one = text.trim().replace(/[\t\n\r]/g, ' ').replace(/ {2,}/g, ' ');
      const chars = Array.from(one);
      return chars.length > 68 ? chars.slice(0, 67).join('') + '…' : one;
    };
    const row = (it) => {
      const content = kindOf(it.text);
      return {
        id: it.id, preview: preview(it.text), at: it.at, kind: it.kind, content,
        colors: content === 'colors' ? colours(it.text) : [],
        lines: it.text.trim() ? it.text.trim().split('\n').length : 0,
      };
    };
    const find = (id) => items.find((it) => it.id === id);

    const checkHotkey = (spec) => {
      const t = String(spec).trim();
      if (!t) return 'Press a combination.';
      const parts = t.split('+').map((s) => s.trim());
      const key = parts[parts.length - 1];
      if (parts.some((p) => !p)) return 'Use modifiers, then one key — like Ctrl+Shift+V.';
      const mods = parts.slice(0, -1).map((p) => p.toUpperCase());
      if (!mods.some((m) => /^(CTRL|ALT|SUPER|CMDORCTRL)$/.test(m))) {
        return 'Add Ctrl, Alt or Cmd, so typing never opens the window.';
      }
      const reserved = { C: 'copy', V: 'paste', X: 'cut', Z: 'undo', A: 'select all' };
      if (mods.length === 1 && /^(CTRL|CMDORCTRL|SUPER)$/.test(mods[0]) && reserved[key.toUpperCase()]) {
        return "That's " + reserved[key.toUpperCase()] + ' in other apps — pick another.';
      }
      return null;
    };
    const view = () => {
      const eff = Object.assign({}, stored);
      if (![1, 7, 30].includes(eff.keep_days)) eff.keep_days = 1;
      if (eff.quick_pick === 'click') eff.quick_pick = 'sticky';
      return {
        settings: eff, saved: Object.assign({}, stored), presets: presets.slice(),
        keepDays: [1, 7, 30], pasteReady: true, pasteHint: '', mac: false,
        autostart, quickAvailable: true, quickHolds: [250, 400, 650],
        quickCounts: [3, 5, 8], quickCloses: ['outside', 'double', 'right'], quickNote: '',
        caretEverywhere: /linux/i.test(navigator.platform || ''), shortcutHint: '',
      };
    };
    const allowed = {
      keep_days: [[1, 7, 30], 'Keep for 1, 7 or 30 days.'],
      quick: [['hold', 'chord', 'off'], 'Choose hold Ctrl+V, Ctrl+Shift+V or off.'],
      quick_pick: [['sticky', 'release', 'click'], 'Choose release or click.'],
      quick_hold_ms: [[250, 400, 650], 'Choose short, normal or long.'],
      quick_count: [[3, 5, 8], 'Show 3, 5 or 8 items.'],
      quick_close: [['outside', 'double', 'right'], 'Choose click outside, double-click or right-click.'],
      window_at: [['center', 'mouse', 'last'], 'Choose centre, mouse or last place.'],
    };

    setTimeout(() => {
      refusalFns.forEach((fn) => fn({ reason: 'Skipped — looked like a card number', canKeep: true }));
    }, 2600);

    const done = (v) => Promise.resolve(v);
    return {
      demo: true,
      platform: /linux/i.test(navigator.platform || '') ? 'linux' : 'windows',
      site: 'https://example.com',
      calls,
      list: (q) => {
        const fold = (t) => t.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
        const needle = (q || '').trim().toLowerCase();
        const words = fold(needle).split(/\s+/).filter(Boolean);
        return done(items.filter((it) => !needle || it.text.toLowerCase().includes(needle)
          || words.every((w) => fold(it.text).includes(w))).map(row));
      },
      peek: (id) => {
        const it = find(id);
        if (!it) return done(null);
        const text = it.text.trim();
        return done({ text, lines: text.split('\n').length, cut: false });
      },
      undo: () => {
        const back = shelf.filter((r) => !find(r.item.id));
        for (const r of back) items.splice(Math.min(r.index, items.length), 0, r.item);
        shelf = [];
        changed();
        return done(back.length);
      },
      paste: (id) => { note('paste', { id }); return done(Boolean(find(id))); },
      pin: (id) => {
        const it = find(id);
        if (!it) { changed(); return done('NotFound'); }
        if (it.kind === 'Pinned') { changed(); return done('AlreadyPinned'); }
        it.kind = 'Pinned';
        changed();
        return done('Pinned');
      },
      unpin: (id) => {
        const it = find(id);
        const was = Boolean(it && it.kind === 'Pinned');
        if (was) { it.kind = 'Captured'; it.at = Date.now(); }
        changed();
        return done(was);
      },
      remove: (id) => {
        const at = items.findIndex((it) => it.id === id);
        if (at >= 0) shelf = [{ item: items[at], index: at }];
        items = items.filter((it) => it.id !== id);
        changed();
        return done(at >= 0);
      },
      clear: () => {
        const n = items.length;
        if (n) shelf = items.map((item, index) => ({ item, index }));
        items = [];
        changed();
        return done(n);
      },
      pause: (on) => { paused = Boolean(on); changed(); return done(paused); },
      state: () => done({
        paused, kept: items.length, newest: nextId - 1, cap: 1000, pinCap: 500,
        hotkey: view().settings.hotkey, autoPaste: stored.auto_paste,
      }),
      close: () => { note('close', {}); return done(null); },
      open: (id, action) => { note('open', { id, action }); return done(Boolean(find(id))); },
      settings: () => done(view()),
      setSettings: (patch) => {
        const p = patch || {};
        const next = Object.assign({}, stored);
        if (p.hotkey != null) {
          const refusal = checkHotkey(p.hotkey);
          if (refusal) return Promise.reject(refusal);
          next.hotkey = String(p.hotkey).trim();
        }
        if (p.auto_paste != null) next.auto_paste = Boolean(p.auto_paste);
        if (p.caret_everywhere != null) next.caret_everywhere = Boolean(p.caret_everywhere);
        for (const [name, [values, sentence]] of Object.entries(allowed)) {
          if (p[name] == null) continue;
          if (!values.includes(p[name])) return Promise.reject(sentence);
          next[name] = p[name];
        }
        if (next.quick === 'chord' && next.hotkey === 'CmdOrCtrl+Shift+V') {
          if (p.hotkey != null && p.quick == null) {
            return Promise.reject('Ctrl+Shift+V is your quick paste — pick another for the window, or change quick paste.');
          }
          next.hotkey = 'CmdOrCtrl+Alt+V';
        }
        Object.assign(stored, next);
        changed();
        return done(view());
      },
      openAccessibility: () => done(false),
      setAutostart: (on) => { autostart = Boolean(on); return done(view()); },
      updateCheck: () => new Promise((resolve) => {
        setTimeout(() => resolve({ current: '0.2.0', latest: '0.2.0', newer: false }), 400);
      }),
      updateOpen: () => { note('updateOpen', {}); return done(true); },
      drag: () => { note('drag', {}); return done(false); },
      winPos: () => { note('winPos', {}); return done(null); },
      winMove: (x, y) => { note('winMove', { x, y }); return done(undefined); },
      winMin: () => { note('winMin', {}); return done(undefined); },
      winMax: () => { note('winMax', {}); return done(null); },
      winFull: () => { note('winFull', {}); return done(null); },
      winState: () => { note('winState', {}); return done(null); },
      // Nothing is on a clipboard here, so there is never anything to keep.
      keep: () => { note('keep', {}); return done(false); },
      onRefusal: (fn) => { refusalFns.push(fn); },
      onChange: (fn) => { changeFns.push(fn); },
      onPasteFailed: () => {},
      onWindow: () => {},
    };
  }

  Object.defineProperty(window, '__LARKSPAN_DEMO__', { value: demo });
})();
