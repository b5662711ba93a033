/*
 * pick.js — the quick-paste bubble. The native side decides what is shown and which item
 * is lit; this page draws it, measures itself so the window can be sized and placed
 * (pick_fit), and reports pointing, wheel turns and clicks. It talks to the shell's script
 * interface (window.__LARKSPAN__, described in bridge.js) directly.
 *
 * The window never takes the keyboard focus; the key handling below is only a fallback.
 */
(function () {
  'use strict';

  const shell = window.__LARKSPAN__;
  const wrap = document.getElementById('wrap');
  const pill = document.getElementById('pill');
  const REVEAL_DELAY_MS = 16;
  const TIPS = {
    release: 'Tap V or the arrows to move · let go of Ctrl to paste · Esc to cancel',
    other: 'Arrows, wheel or point to choose · Enter, click or Ctrl+V to paste · Esc to close',
  };

  let items = [];
  let sel = 0;
  // Each show has its own number: a fit answer or a reveal timer left over from an
  // earlier show (or from before a hide) must never reveal the capsule.
  let showSerial = 0;

  const send = shell ? (cmd, args) => {
    try {
      return Promise.resolve(shell.invoke(cmd, args || {}));
    } catch (err) {
      return Promise.reject(err);
    }
  } : demoSend;

  function node(tag, cls, text) {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text != null) n.textContent = String(text);
    return n;
  }

  function draw() {
    pill.replaceChildren();
    items.forEach((it, i) => {
      const b = node('button', 'it');
      b.type = 'button';
      b.tabIndex = -1;
      b.setAttribute('role', 'option');
      b.dataset.i = String(i);
      const on = i === sel;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', on ? 'true' : 'false');
      if (i < 9) b.appendChild(node('span', 'n', i + 1));
      const colours = it && Array.isArray(it.colors) ? it.colors : [];
      if (it && it.content === 'colors' && colours.length) {
        for (const c of colours.slice(0, 4)) {
          if (typeof c !== 'string' || !/^[0-9a-f]{3,8}$/i.test(c)) continue;
          const sw = node('span', 'sw');
          sw.style.backgroundColor = '#' + c;
          b.appendChild(sw);
        }
      }
      if (it && it.pinned === true) {
        const dot = node('span', 'dot');
        dot.title = 'Pinned';
        b.appendChild(dot);
      }
      b.appendChild(node('span', 'tx', it && it.preview != null ? it.preview : ''));
      b.addEventListener('pointerenter', () => { if (i !== sel) hover(i); });
      pill.appendChild(b);
    });
    const all = node('button', 'it all', 'All \u00b7\u00b7\u00b7');
    all.type = 'button';
    all.tabIndex = -1;
    all.title = 'Open the full list';
    pill.appendChild(all);
  }

  function show(payload) {
    const p = payload && typeof payload === 'object' ? payload : {};
    const serial = ++showSerial;
    items = Array.isArray(p.items) ? p.items : [];
    sel = Number.isInteger(p.sel) ? p.sel : 0;
    pill.classList.remove('in');
    draw();
    pill.title = p.pick === 'release' ? TIPS.release : TIPS.other;
    // Measured at once: the window is still hidden, and a hidden web view may never run
    // an animation frame.
    const box = wrap.getBoundingClientRect();
    send('pick_fit', { w: Math.ceil(box.width), h: Math.ceil(box.height) }).then(() => {
      if (serial !== showSerial) return;
      setTimeout(() => {
        if (serial === showSerial) pill.classList.add('in');
      }, REVEAL_DELAY_MS);
    }, () => {});
  }

  function light(index) {
    sel = Number(index);
    for (const b of pill.querySelectorAll('.it[data-i]')) {
      const on = Number(b.dataset.i) === sel;
      b.classList.toggle('on', on);
      b.setAttribute('aria-selected', on ? 'true' : 'false');
    }
  }

  function hide() {
    showSerial++;
    pill.classList.remove('in');
  }

  const quiet = (promise) => { promise.catch(() => {}); };
  const hover = (i) => quiet(send('pick_hover', { i }));
  const step = (d) => quiet(send('pick_step', { d }));
  const choose = (i) => quiet(send('pick_choose', { i }));

  document.addEventListener('mousedown', (e) => e.preventDefault());
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  pill.addEventListener('wheel', (e) => {
    e.preventDefault();
    if (items.length) step(e.deltaY > 0 ? 1 : -1);
  }, { passive: false });
  pill.addEventListener('click', (e) => {
    const b = e.target.closest('.it');
    if (!b) return;
    if (b.classList.contains('all')) quiet(send('pick_all'));
    else choose(Number(b.dataset.i));
  });

  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') {
      quiet(send('pick_cancel'));
    } else if (e.key === 'Enter') {
      choose(sel);
    } else if (e.key === 'ArrowRight' || e.key === 'ArrowDown') {
      e.preventDefault();
      step(1);
    } else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') {
      e.preventDefault();
      step(-1);
    } else if (/^[1-9]$/.test(e.key) && Number(e.key) <= Math.min(9, items.length)) {
      choose(Number(e.key) - 1);
    }
  });

  // ---- The demo, for a plain browser: a fixed sample that lights items itself ----

  function demoSend(cmd, args) {
    const n = items.length;
    if (cmd === 'pick_step' && n) light((sel + (args.d < 0 ? n - 1 : 1)) % n);
    if (cmd === 'pick_hover' && args.i < n) light(args.i);
    return Promise.resolve(null);
  }

  if (shell && typeof shell.listen === 'function') {
    shell.listen('pick:show', show);
    shell.listen('pick:sel', light);
    shell.listen('pick:hide', hide);
  } else if (!shell) {
    document.documentElement.classList.add('demo');
    show({
      pick: 'release',
      sel: 1,
      items: [
        { id: 6, preview: 'Meeting moved to Thursday 14:30…', content: 'text', colors: [], pinned: false },
        { id: 5, preview: 'https://example.com/articles/fie…', content: 'link', colors: [], pinned: false },
        { id: 4, preview: '#121212 #1B1B1B #B676FF #FFFAE6', content: 'colors', colors: ['121212', '1b1b1b', 'b676ff', 'fffae6'], pinned: false },
        { id: 3, preview: 'Shipping address: 12 Harbour La…', content: 'text', colors: [], pinned: true },
        { id: 2, preview: 'hello@example.org', content: 'email', colors: [], pinned: false },
      ],
    });
  }
})();
