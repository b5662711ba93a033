/*
 * app.js — the main window: the searchable history, its tools row, status line, window
 * controls and settings panel. It draws what the native side answers and sends commands
 * through VTClip (bridge.js); every rule about items lives on the native side.
 *
 * Data from the native side enters the document only through textContent and the style
 * object, never as markup: previews are the user's own clipboard text.
 */
(function () {
  'use strict';

  const clip = window.VTClip;
  const $ = (id) => document.getElementById(id);
  const body = document.body;

  const PLATFORM = typeof clip.platform === 'string' ? clip.platform : 'windows';
  const IS_MAC = PLATFORM === 'mac' || PLATFORM === 'macos';
  const STATUS_MS = 7000;
  const ARM_MS = 5000;
  const UNDO_MS = 10000; // how long a removal or a clear can be taken back
  const MOD = IS_MAC ? '⌘' : 'Ctrl';

  // Which site tools a row offers, by content kind; the first is the default (Ctrl+Enter).
  const TOOLS = {
    link: [['scan', 'Scan the site'], ['qr', 'QR code']],
    colors: [['palette', 'Open as a palette']],
    email: [['qr', 'QR code']],
    text: [['qr', 'QR code']],
  };
  const TOOL_CAPTION = { colors: 'Colours', link: 'Link' };

  const el = {
    q: $('q'), list: $('list'), count: $('count'), acts: $('acts'), actsWhat: $('actsWhat'),
    said: $('said'), saidTxt: $('saidTxt'), keep: $('keepAnyway'), pause: $('pause'), clear: $('clear'),
    gear: $('gear'), set: $('set'), state: $('state'), foot: $('foot'), top: $('top'),
    wMin: $('wMin'), wFull: $('wFull'), wMax: $('wMax'), wClose: $('wClose'),
    undo: $('undo'), peek: $('peek'), peekHead: $('peekHead'), peekTxt: $('peekTxt'),
    keys: $('keys'), keysBox: $('keysBox'), keysList: $('keysList'), keysDone: $('keysDone'),
    problem: $('problem'),
    enterSays: $('enterSays'),
  };

  let rows = [];
  let sel = 0;
  let statusTimer = 0;
  let armedUntil = 0; // the deadline of the current arming; 0 while not armed
  let armSerial = 0;  // each arming's own number, so an old run-out never disarms a new one
  let HOTKEY = 'CmdOrCtrl+Shift+V';
  let win = { max: false, full: false };
  let drag = null;

  // ---------------------------------------------------------------- small helpers

  function svg(pathData, cls) {
    const ns = 'http://www.w3.org/2000/svg';
    const s = document.createElementNS(ns, 'svg');
    s.setAttribute('viewBox', '0 0 24 24');
    s.setAttribute('aria-hidden', 'true');
    if (cls) s.setAttribute('class', cls);
    const p = document.createElementNS(ns, 'path');
    p.setAttribute('d', pathData);
    s.appendChild(p);
    return s;
  }
  const PIN_PATH = 'M9 4h6l-1 5 3 3v1.5H7V12l3-3-1-5zM12 13.5V20';
  const DEL_PATH = 'M7 7l10 10M17 7L7 17';
  const PAUSE_PATH = 'M9 6v12M15 6v12';
  const RESUME_PATH = 'M8 5.5v13l10.5-6.5z';
  const DOC_PATH = 'M7 3.5h7l4 4V20a.5.5 0 0 1-.5.5h-10A.5.5 0 0 1 7 20V3.5zM14 3.5V8h4';

  function node(tag, cls, text) {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text != null) n.textContent = String(text);
    return n;
  }

  function errorText(err, fallback) {
    if (typeof err === 'string' && err) return err;
    if (err && typeof err.message === 'string' && err.message) return err.message;
    return fallback;
  }

  // The words of a shortcut spec as the user reads them: "Ctrl + Shift + V".
  function displayShortcut(spec) {
    const mac = { cmdorctrl: '⌘', super: '⌘', ctrl: '⌃', alt: '⌥', shift: '⇧' };
    const plain = {
      cmdorctrl: 'Ctrl', super: PLATFORM === 'linux' ? 'Super' : 'Win', ctrl: 'Ctrl',
      alt: 'Alt', shift: 'Shift',
    };
    const names = IS_MAC ? mac : plain;
    return String(spec || '').split('+')
      .map((t) => names[t.toLowerCase()] || t)
      .join(IS_MAC ? ' ' : ' + ');
  }

  function relativeTime(at) {
    const s = Math.max(0, Math.round((Date.now() - Number(at)) / 1000));
    if (s < 45) return 'just now';
    const m = Math.round(s / 60);
    if (m < 60) return m + 'm ago';
    const h = Math.round(m / 60);
    if (h < 24) return h + 'h ago';
    return Math.round(h / 24) + 'd ago';
  }

  // ---------------------------------------------------------------- status line

  function say(text) {
    if (!text) return;
    el.saidTxt.textContent = String(text);
    // Every message replaces the offers the line made before (keep a refused text, undo a
    // removal): the message that makes an offer shows its button again after saying its
    // sentence.
    el.keep.hidden = true;
    endUndo();
    el.said.hidden = false;
    saying = true;
    clearTimeout(statusTimer);
    // The line stays while an undo is on offer, and 7 seconds after the last message.
    const until = Math.max(Date.now() + STATUS_MS, undoUntil);
    statusTimer = setTimeout(hideSaid, until - Date.now());
  }

  function hideSaid() {
    if (undoUntil > Date.now()) {
      statusTimer = setTimeout(hideSaid, undoUntil - Date.now());
      return;
    }
    endSaying();
  }

  // The latest skipped copy, as the native side tells it ({ reason, canKeep }, or null):
  // it stays on the status line, once other messages have had their time, until the
  // clipboard changes.
  let lasting = null;
  let saying = false; // a message of its own holds the line

  function endSaying() {
    saying = false;
    paintLasting();
  }

  function paintLasting() {
    if (saying) return;
    if (!lasting) {
      el.said.hidden = true;
      return;
    }
    el.saidTxt.textContent = lasting.reason;
    el.keep.hidden = !lasting.canKeep;
    el.said.hidden = false;
  }

  // ---------------------------------------------------------------- undo

  // After a removal or a clear the status line offers "Undo" (and Ctrl+Z does the same)
  // for 10 seconds; the native side keeps the items that long and puts them back.
  let undoUntil = 0;
  let undoTimer = 0;

  function offerUndo(text) {
    say(text);
    undoUntil = Date.now() + UNDO_MS;
    el.undo.hidden = false;
    el.undo.title = 'Undo (' + MOD + '+Z)';
    clearTimeout(undoTimer);
    undoTimer = setTimeout(endUndo, UNDO_MS);
  }

  function endUndo() {
    undoUntil = 0;
    clearTimeout(undoTimer);
    el.undo.hidden = true;
  }

  function undo() {
    if (undoUntil <= Date.now()) return false;
    endUndo();
    clip.undo().then((n) => {
      const count = Number(n) || 0;
      say(count > 0 ? 'Back — ' + count + (count === 1 ? ' item' : ' items') + ' restored.'
        : 'That can no longer be undone.');
      return askList();
    }, (err) => say(errorText(err, '')));
    return true;
  }

  function removeRow(r) {
    return clip.remove(r.id).then((removed) => {
      if (removed) offerUndo('Removed “' + clip1(r.preview) + '”.');
      return askList();
    }, (err) => say(errorText(err, '')));
  }

  // A preview short enough to quote in the status line.
  function clip1(text) {
    const t = String(text == null ? '' : text);
    return t.length > 28 ? t.slice(0, 27) + '…' : t;
  }

  // ---------------------------------------------------------------- matches

  // What the search found, lit in a preview: the whole query and each of its words,
  // compared the way the native search compares them (lower case, accents taken off).
  // Only the text on screen is looked at; which rows match is the native side's answer.
  // The class holds ranges of combining marks on purpose: each is taken off on its own.
  // eslint-disable-next-line no-misleading-character-class
  const ACCENTS = /[\u0300-\u036f\u1ab0-\u1aff\u1dc0-\u1dff\u20d0-\u20ff\ufe20-\ufe2f]/g;
  const fold = (t) => t.toLowerCase().normalize('NFD').replace(ACCENTS, '').normalize('NFC');
  let needles = [];
  let marksKey = '';

  function setNeedles(query) {
    const whole = fold(query.trim());
    const words = whole.split(/\s+/).filter(Boolean);
    needles = Array.from(new Set([whole].concat(words))).filter(Boolean);
    marksKey = needles.join('\u0001');
  }

  // [start, end) ranges of `text` to light, merged and in order.
  function matchRanges(text) {
    if (!needles.length || !text) return [];
    let folded = '';
    const from = [];
    const to = [];
    for (let i = 0; i < text.length;) {
      const cp = text.codePointAt(i);
      const width = cp > 0xffff ? 2 : 1;
      const f = fold(text.slice(i, i + width));
      for (let k = 0; k < f.length; k++) { from.push(i); to.push(i + width); }
      folded += f;
      i += width;
    }
    const ranges = [];
    for (const n of needles) {
      for (let at = folded.indexOf(n); at >= 0; at = folded.indexOf(n, at + n.length)) {
        ranges.push([from[at], to[at + n.length - 1]]);
      }
    }
    ranges.sort((a, b) => a[0] - b[0]);
    const merged = [];
    for (const r of ranges) {
      const last = merged[merged.length - 1];
      if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
      else merged.push(r.slice());
    }
    return merged;
  }

  // Fills n with text, the matched parts in <mark>.
  function marked(n, text) {
    let at = 0;
    for (const [a, b] of matchRanges(text)) {
      if (a > at) n.append(text.slice(at, a));
      n.appendChild(node('mark', 'hit', text.slice(a, b)));
      at = b;
    }
    if (at < text.length) n.append(text.slice(at));
    return n;
  }

  // ---------------------------------------------------------------- the list

  // The selection belongs to an item, not to a place in the list: a copy arriving while
  // the window is open pushes the rows down, and Enter must still act on the item that is
  // lit. `sel` is that item's index in `rows`, kept in step with `selId`.
  let selId = null;
  // Drawn rows by item id, reused from one draw to the next: a refresh after a copy adds
  // one row instead of building a thousand again, and rows a filter took out come back
  // as they were. Rows of items that are gone are dropped when the whole list is drawn.
  const drawn = new Map();
  const emptyBox = node('div', 'empty');

  // Answers are applied in the order of the requests: an answer for an older query that
  // arrives late never replaces the rows of a newer one.
  let listAsked = 0;
  let listShown = 0;

  function askList() {
    const mine = ++listAsked;
    const query = el.q.value;
    return clip.list(query).then((answer) => {
      if (mine < listShown) return;
      listShown = mine;
      rows = Array.isArray(answer) ? answer : [];
      setNeedles(query);
      draw();
    }, (err) => say(errorText(err, '')));
  }

  // Where the lit item is in the new rows; when it is gone (removed, filtered out), the
  // row that took its place.
  function followSelection() {
    if (selId !== null) {
      const at = rows.findIndex((r) => r.id === selId);
      if (at >= 0) sel = at;
    }
    sel = Math.min(Math.max(sel, 0), rows.length - 1);
    selId = rows.length ? rows[sel].id : null;
  }

  function drawEmpty() {
    const query = el.q.value.trim();
    const p = node('p', '');
    if (query) {
      emptyBox.replaceChildren(node('strong', '', 'Nothing matches'));
      p.append('No item in the history contains “' + query + '”. Change the search or clear it to see everything.');
    } else {
      emptyBox.replaceChildren(node('strong', '', 'Nothing copied yet'));
      p.append('Copy something anywhere on this computer and it appears here. Press ');
      p.appendChild(node('kbd', 'key', displayShortcut(HOTKEY)));
      p.append(' to open this window from any application.');
    }
    emptyBox.appendChild(p);
    el.list.replaceChildren(emptyBox);
    if (!query) drawn.clear();
  }

  // Only the rows in sight (and a few either side) are in the document, placed inside a
  // box as tall as the whole list: drawing, filtering and refreshing a thousand rows then
  // costs what the dozen on screen cost, and the scroll bar still tells the whole length.
  const ROW_PITCH = 37; // a row's height (app.css) and the one-pixel gap below it
  const SPARE_ROWS = 6;
  const sizer = node('div', 'sizer');

  function draw() {
    if (!rows.length) {
      sel = 0;
      selId = null;
      drawEmpty();
      el.q.removeAttribute('aria-activedescendant');
      el.count.textContent = '';
      drawTools();
      drawPeek(); // no row lit: the preview of the item that was goes
      return;
    }
    followSelection();
    if (sizer.parentNode !== el.list) el.list.replaceChildren(sizer);
    sizer.style.height = rows.length * ROW_PITCH + 'px';
    // Rows of items that are gone are dropped when the whole list is drawn; rows a filter
    // took out are kept for when it is cleared.
    if (!el.q.value.trim() && drawn.size > rows.length) {
      const keep = new Set(rows.map((r) => String(r.id)));
      for (const id of drawn.keys()) if (!keep.has(id)) drawn.delete(id);
    }
    el.count.textContent = rows.length + (rows.length === 1 ? ' item' : ' items');
    showSelection();
  }

  // Puts the rows in sight into the document, reusing the ones already built, and takes
  // out the rest.
  function drawWindow() {
    if (!rows.length || sizer.parentNode !== el.list) return;
    const list = el.list;
    const top = list.scrollTop - sizer.offsetTop;
    const first = Math.max(0, Math.floor(top / ROW_PITCH) - SPARE_ROWS);
    const last = Math.min(rows.length, Math.ceil((top + list.clientHeight) / ROW_PITCH) + SPARE_ROWS);
    const used = new Set();
    let cursor = sizer.firstChild;
    for (let i = first; i < last; i++) {
      const r = rows[i];
      const id = String(r.id);
      let b = used.has(id) ? null : drawn.get(id);
      if (!b) {
        b = rowElement();
        if (!used.has(id)) drawn.set(id, b);
      }
      used.add(id);
      fillRow(b, r, i);
      if (b === cursor) cursor = cursor.nextSibling;
      else sizer.insertBefore(b, cursor);
    }
    while (cursor) {
      const next = cursor.nextSibling;
      cursor.remove();
      cursor = next;
    }
  }

  function rowElement() {
    const b = node('button', 'row');
    b.type = 'button';
    b.tabIndex = -1;
    b.setAttribute('role', 'option');
    b.setAttribute('aria-selected', 'false');
    return b;
  }

  function setText(n, text) {
    if (n.textContent !== text) n.textContent = text;
  }

  // Fills a row for r at index i; the inside is built again only when the item's own
  // content changed, the time and the index are brought up to date on every draw.
  function fillRow(b, r, i) {
    const pinned = r.kind === 'Pinned';
    const colors = r.content === 'colors' && Array.isArray(r.colors) ? r.colors : [];
    const look = [r.preview, r.kind, r.content, r.lines, marksKey].concat(colors).join('\u0000');
    if (b.look !== look) {
      b.look = look;
      b.replaceChildren();
      b.dataset.id = String(r.id);
      b.classList.toggle('pinned', pinned);
      b.appendChild(node('span', 'ico')).appendChild(svg(DOC_PATH));
      const lead = node('span', 'lead');
      if (r.content === 'colors') {
        for (const c of colors) {
          if (typeof c !== 'string' || !/^[0-9a-f]{6}$/.test(c)) continue;
          const sw = node('span', 'sw');
          sw.style.backgroundColor = '#' + c;
          lead.appendChild(sw);
        }
      } else if (r.content === 'link') {
        lead.appendChild(node('span', 'tag', 'Link'));
      } else if (r.content === 'email') {
        lead.appendChild(node('span', 'tag', 'Email'));
      }
      if (lead.childNodes.length) b.appendChild(lead);
      b.appendChild(marked(node('span', 'pv'), r.preview == null ? '' : String(r.preview)));
      const lines = Number(r.lines) || 0;
      if (lines > 1) b.appendChild(node('span', 'lines', lines + ' lines'));
      b.when = b.appendChild(node('span', 'when'));
      const pin = node('span', 'pin');
      pin.title = (pinned ? 'Unpin' : 'Pin') + ' — ' + MOD + '+P';
      pin.appendChild(svg(PIN_PATH));
      b.appendChild(pin);
      const del = node('span', 'del');
      del.title = 'Remove — ' + MOD + '+Delete';
      del.appendChild(svg(DEL_PATH));
      b.appendChild(del);
    }
    setText(b.when, pinned ? 'Pinned' : relativeTime(r.at));
    const index = String(i);
    if (b.dataset.i !== index) {
      b.dataset.i = index;
      b.id = 'row' + index;
      b.style.top = i * ROW_PITCH + 'px';
    }
    const on = i === sel ? 'true' : 'false';
    if (b.getAttribute('aria-selected') !== on) b.setAttribute('aria-selected', on);
  }

  // Lights the row at sel without touching any other row, scrolls it into view and draws
  // its tools: the cost of an arrow key does not grow with the list.
  function showSelection() {
    drawTools(); // first: the tools row takes height from the list
    drawPeek();
    reveal(sel);
    drawWindow();
    // drawWindow marked the rows; the lit one is among them, as reveal scrolled to it.
    const b = drawn.get(String(selId));
    const lit = b && b.parentNode === sizer && b.dataset.i === String(sel) ? b : null;
    if (lit) el.q.setAttribute('aria-activedescendant', lit.id);
    else el.q.removeAttribute('aria-activedescendant');
  }

  // Scrolls the list just enough to show row i whole (the nearest edge).
  function reveal(i) {
    const list = el.list;
    const top = sizer.offsetTop + i * ROW_PITCH;
    const bottom = top + ROW_PITCH - 1;
    if (top < list.scrollTop) list.scrollTop = top - sizer.offsetTop;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
  }

  function select(i) {
    if (!rows.length) return;
    sel = Math.min(Math.max(i, 0), rows.length - 1);
    selId = rows[sel].id;
    showSelection();
  }

  // ---------------------------------------------------------------- preview area

  // The lit item's text, as much as a screenful, below the list: asked of the native side
  // for that one item when its row cannot show it all (several lines, or cut short).
  // Texts do not change, so answers are kept for a while by id.
  const peeks = new Map();
  let peekFor = null;

  const needsPeek = (r) => Boolean(r) && ((Number(r.lines) || 0) > 1 || /…$/.test(String(r.preview || '')));

  function drawPeek() {
    const r = rows[sel];
    if (!needsPeek(r)) {
      peekFor = null;
      el.peek.hidden = true;
      return;
    }
    if (peekFor === r.id && !el.peek.hidden && el.peek.dataset.marks === marksKey) return;
    peekFor = r.id;
    const known = peeks.get(r.id);
    if (known) { paintPeek(r, known); return; }
    clip.peek(r.id).then((answer) => {
      if (!answer || typeof answer !== 'object') return;
      peeks.set(r.id, answer);
      if (peeks.size > 50) peeks.delete(peeks.keys().next().value);
      if (peekFor === r.id) paintPeek(r, answer);
    }, () => {});
  }

  function paintPeek(r, p) {
    const lines = Number(p.lines) || 0;
    const head = lines > 1 ? lines + ' lines' : 'The whole text';
    el.peekHead.textContent = p.cut ? head + ' · the start is shown' : head;
    el.peekTxt.replaceChildren();
    marked(el.peekTxt, String(p.text == null ? '' : p.text));
    el.peekTxt.scrollTop = 0;
    el.peek.dataset.marks = marksKey;
    el.peek.hidden = false;
  }

  function drawTools() {
    for (const b of Array.from(el.acts.querySelectorAll('button'))) b.remove();
    const r = rows[sel];
    const tools = r ? TOOLS[r.content] : null;
    if (!tools || !tools.length) {
      el.acts.hidden = true;
      return;
    }
    el.actsWhat.textContent = TOOL_CAPTION[r.content] || 'Send to';
    tools.forEach(([action, label], i) => {
      const b = node('button', 'tool', label);
      b.type = 'button';
      b.tabIndex = -1;
      b.dataset.action = action;
      if (i === 0) b.appendChild(node('kbd', 'hint', IS_MAC ? '⌘↵' : 'Ctrl↵'));
      el.acts.appendChild(b);
    });
    el.acts.hidden = false;
  }

  function runTool(action) {
    const r = rows[sel];
    if (!r) return;
    clip.open(r.id, action).then((ok) => {
      if (ok === false) say('That item cannot go to that tool.');
    }, (err) => say(errorText(err, '')));
  }

  function togglePin(r, speak) {
    const pinned = r.kind === 'Pinned';
    const call = pinned ? clip.unpin(r.id) : clip.pin(r.id);
    return call.then((answer) => {
      if (speak && !pinned && answer && typeof answer === 'object' && answer.Full) {
        say('Pinned snippets are full on this plan — ' + answer.Full.cap + ' of them.');
      }
      return askList();
    }, (err) => say(errorText(err, '')));
  }

  // ---------------------------------------------------------------- state

  function askState() {
    return clip.state().then((s) => {
      const paused = Boolean(s && s.paused);
      el.pause.setAttribute('aria-pressed', paused ? 'true' : 'false');
      const label = paused ? 'Resume capture' : 'Pause capture';
      el.pause.setAttribute('aria-label', label);
      el.pause.title = label;
      el.pause.querySelector('path').setAttribute('d', paused ? RESUME_PATH : PAUSE_PATH);
      if (s && Number.isFinite(Number(s.newest))) newest = Number(s.newest);
      if (s && typeof s.autoPaste === 'boolean') showEnter(s.autoPaste);
      el.foot.classList.toggle('paused', paused);
      el.state.textContent = paused ? 'Paused' : 'Watching';
      if (s && typeof s.hotkey === 'string' && s.hotkey) {
        const changed = s.hotkey !== HOTKEY;
        HOTKEY = s.hotkey;
        if (changed && !rows.length) draw();
      }
      paintAbout(s || {});
      paintProblem(s || {});
    }, (err) => say(errorText(err, '')));
  }

  // A save that fails is shown above the list until one succeeds; the sentence and the
  // last skipped copy come from the native side.
  function paintProblem(s) {
    const problem = typeof s.problem === 'string' ? s.problem : '';
    el.problem.textContent = problem;
    el.problem.hidden = !problem;
    const skip = s.skipped;
    lasting = skip && typeof skip === 'object' && typeof skip.reason === 'string' && skip.reason
      ? { reason: skip.reason, canKeep: skip.canKeep === true } : null;
    paintLasting();
  }

  // Texts that depend on the running program: its version, and where the window goes
  // when it is closed (the tray, or only the shortcut when there is no tray).
  function paintAbout(s) {
    if (typeof s.version === 'string' && s.version && !versionShown) {
      versionShown = true;
      ui.ver.textContent = 'This is version ' + s.version + ', the version you have.';
    }
    const close = s.tray === false
      ? ['Close — open it again with ' + displayShortcut(HOTKEY), 'Close (open it again with ' + displayShortcut(HOTKEY) + ')']
      : ['Close — keeps running in the tray', 'Close (keeps running in the tray)'];
    el.wClose.setAttribute('aria-label', close[0]);
    el.wClose.title = close[1];
  }
  let versionShown = false;

  // What Enter does follows "Paste it for me": the keys list and the footer say it.
  let autoPaste = false;
  const enterDoes = () => (autoPaste ? 'Copy the selected item and paste it' : 'Copy the selected item');
  function showEnter(on) {
    autoPaste = on;
    el.enterSays.textContent = 'Enter — ' + enterDoes();
    const row = Array.from(el.keysList.querySelectorAll('dt')).find((dt) => dt.textContent === 'Enter');
    if (row && row.nextElementSibling) row.nextElementSibling.textContent = enterDoes();
  }
  let newest = null; // the id of the latest capture, as the native side last told it

  // ---------------------------------------------------------------- clear, two presses

  function arm() {
    const serial = ++armSerial;
    armedUntil = Date.now() + ARM_MS;
    el.clear.setAttribute('aria-pressed', 'true');
    el.clear.setAttribute('aria-label', 'Press again to delete everything');
    say(ARM_SAID);
    setTimeout(() => { if (serial === armSerial) disarm(); }, ARM_MS);
  }

  function disarm() {
    armSerial++;
    armedUntil = 0;
    el.clear.setAttribute('aria-pressed', 'false');
    el.clear.setAttribute('aria-label', 'Clear everything');
  }

  const ARM_SAID = 'Press the bin again to delete everything, pinned snippets included.';

  // Leaving the window takes back a half-done clear: one press after coming back must
  // never delete everything, and the message asking for the second press goes too.
  function disarmOnLeave() {
    if (!armedUntil) return;
    disarm();
    if (el.saidTxt.textContent === ARM_SAID) {
      clearTimeout(statusTimer);
      endSaying();
    }
  }

  function pressClear() {
    if (!armedUntil) { arm(); return; }
    disarm();
    clip.clear().then((n) => {
      const count = Number(n) || 0;
      if (count > 0) offerUndo('Cleared — ' + count + (count === 1 ? ' item' : ' items') + ' gone.');
      else say('Nothing to clear.');
      return askList();
    }, (err) => say(errorText(err, '')));
  }

  // ---------------------------------------------------------------- window controls

  function paintWindow(state) {
    if (!state || typeof state !== 'object') return;
    win = { max: Boolean(state.max), full: Boolean(state.full) };
    const maxLabel = win.max ? 'Restore' : 'Maximise';
    el.wMax.setAttribute('aria-label', maxLabel);
    el.wMax.title = maxLabel + ' (double-click the bar)';
    el.wMax.classList.toggle('on', win.max);
    const fullLabel = win.full ? 'Leave full screen (F11 or Esc)' : 'Full screen (F11)';
    el.wFull.setAttribute('aria-label', fullLabel);
    el.wFull.title = fullLabel;
    el.wFull.classList.toggle('on', win.full);
    body.classList.toggle('big', win.max || win.full);
    body.classList.toggle('full', win.full);
  }

  // An answer tells the state when the command ran. The window manager applies full
  // screen and maximise later and the window then reports the change ("clip:window"),
  // which may reach the page before the older answer does: an answer that arrives after
  // such a report is stale and not painted.
  let windowReports = 0;
  const paintAnswer = (ask) => {
    const seen = windowReports;
    return ask().then((state) => { if (windowReports === seen) paintWindow(state); });
  };
  const toggleMax = () => paintAnswer(clip.winMax);
  const toggleFull = () => paintAnswer(clip.winFull);
  const askWindow = () => paintAnswer(clip.winState);

  function closeWindow() {
    clip.close().catch(() => {});
  }

  // Presses that start on these never move the window or maximise it.
  const NOT_A_BAR = 'button, input, textarea, select, a, label, [role="listbox"], [role="group"]';

  function barDown(e) {
    if (e.target.closest(NOT_A_BAR)) return;
    // A press on a bar never takes the caret out of the search field, also when the window
    // is too big to be moved.
    e.preventDefault();
    if (e.button !== 0 || win.max || win.full) return;
    const bar = e.currentTarget;
    try { bar.setPointerCapture(e.pointerId); } catch (_) { /* pointer already gone */ }
    const d = { sx: e.screenX, sy: e.screenY, pos: null, moving: false, frame: 0, want: null };
    drag = d;
    clip.winPos().then((p) => {
      if (drag === d && p && typeof p === 'object') d.pos = p;
    });
  }

  function barMove(e) {
    const d = drag;
    if (!d || !(e.buttons & 1)) return;
    const dx = e.screenX - d.sx;
    const dy = e.screenY - d.sy;
    if (!d.moving && Math.abs(dx) + Math.abs(dy) < 3) return;
    if (!d.moving) {
      // The system move starts once the pointer moves with the button held, never on the
      // press: a window manager that gets the request after a quick click was released
      // waits for a release that never comes and the window follows the pointer until the
      // next click.
      d.moving = true;
      clip.drag();
    }
    if (!d.pos) return;
    const scale = Number(d.pos.scale) || 1;
    d.want = {
      x: Math.round(Number(d.pos.x) + dx * scale),
      y: Math.round(Number(d.pos.y) + dy * scale),
    };
    if (!d.frame) {
      d.frame = requestAnimationFrame(() => {
        d.frame = 0;
        if (drag === d && d.want) clip.winMove(d.want.x, d.want.y);
      });
    }
  }

  function barUp() {
    drag = null;
  }

  // Only the title bar moves the window: the status line below changes its text as the
  // window moves under it, and a press there is a press on what it says.
  el.top.addEventListener('pointerdown', barDown);
  el.top.addEventListener('pointermove', barMove);
  el.top.addEventListener('pointerup', barUp);
  el.top.addEventListener('pointercancel', barUp);
  el.top.addEventListener('lostpointercapture', barUp);
  // The header's buttons act on a click without taking the focus from the search field;
  // they stay reachable with Tab.
  el.top.addEventListener('mousedown', (e) => {
    if (e.target.closest('button')) e.preventDefault();
  });
  el.top.addEventListener('dblclick', (e) => {
    if (e.target.closest(NOT_A_BAR)) return;
    toggleMax();
  });
  el.wMin.addEventListener('click', () => clip.winMin());
  el.wMax.addEventListener('click', toggleMax);
  el.wFull.addEventListener('click', toggleFull);
  el.wClose.addEventListener('click', closeWindow);

  // F11 anywhere, and Escape in full screen, come before every other key handler.
  window.addEventListener('keydown', (e) => {
    if (e.key === 'F11') {
      e.preventDefault();
      e.stopImmediatePropagation();
      toggleFull();
    } else if (e.key === 'Escape' && win.full) {
      e.preventDefault();
      e.stopImmediatePropagation();
      toggleFull();
    }
  }, true);

  // ---------------------------------------------------------------- search field keys

  el.q.addEventListener('input', () => {
    sel = 0;
    selId = null;
    askList();
  });

  // Rows a Page Up or Page Down moves by: what the list shows, less one for context.
  const pageRows = () => Math.max(1, Math.floor(el.list.clientHeight / ROW_PITCH) - 1);

  el.q.addEventListener('keydown', (e) => {
    const mod = e.ctrlKey || e.metaKey;
    const r = rows[sel];
    let handled = true;
    if (e.key === 'ArrowDown') select(sel + 1);
    else if (e.key === 'ArrowUp') select(sel - 1);
    else if (e.key === 'PageDown') select(sel + pageRows());
    else if (e.key === 'PageUp') select(sel - pageRows());
    else if (e.key === 'Home') select(0); // with or without Ctrl
    else if (e.key === 'End') select(rows.length - 1);
    else if (e.key === 'Enter' && mod) {
      const tools = r ? TOOLS[r.content] : null;
      if (tools && tools.length) runTool(tools[0][0]);
    } else if (e.key === 'Enter') {
      if (r) clip.paste(r.id).catch((err) => say(errorText(err, '')));
    } else if (mod && (e.key === 'p' || e.key === 'P')) {
      if (r) togglePin(r, true);
    } else if (mod && e.key === 'Delete') {
      if (r) removeRow(r);
    } else if (mod && e.key === 'Backspace' && !el.q.value) {
      // With text in the box, Ctrl+Backspace deletes a word, as in any text field.
      if (r) removeRow(r);
    } else if (mod && !e.shiftKey && (e.key === 'z' || e.key === 'Z') && undoUntil > Date.now()) {
      undo();
    } else handled = false;
    if (handled) e.preventDefault();
  });

  // Escape hides the window from anywhere in it (the recorder, the settings panel and the
  // keys list take it first; full screen took it before everything else).
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented) return;
    e.preventDefault();
    if (!el.keysBox.hidden) closeKeys();
    else if (body.classList.contains('setting')) { if (e.target !== ui.hkRec) closeSettings(); }
    else { disarm(); closeWindow(); }
  });

  // A header button reached with Tab acts on Enter or Space like any button, but a held
  // key's repeats never press it again (a held Enter would arm the bin and then clear
  // everything); typing and the list's keys go back to the search field.
  const LIST_KEYS = new Set(['ArrowDown', 'ArrowUp', 'PageDown', 'PageUp', 'Home', 'End']);
  el.top.addEventListener('keydown', (e) => {
    if (!e.target.closest('button')) return;
    if (e.repeat && (e.key === 'Enter' || e.key === ' ')) { e.preventDefault(); return; }
    const typing = e.key.length === 1 && e.key !== ' ' && !e.ctrlKey && !e.metaKey && !e.altKey;
    if (!typing && !LIST_KEYS.has(e.key)) return;
    if (body.classList.contains('setting') || !el.keysBox.hidden) return;
    el.q.focus();
    if (LIST_KEYS.has(e.key)) {
      e.preventDefault();
      el.q.dispatchEvent(new KeyboardEvent('keydown', { key: e.key, code: e.code, bubbles: true, cancelable: true }));
    }
  });

  // ---------------------------------------------------------------- mouse on the list

  // Rows are buttons, but the caret must stay in the search field.
  el.list.addEventListener('mousedown', (e) => e.preventDefault());
  el.list.addEventListener('scroll', drawWindow, { passive: true });
  window.addEventListener('resize', drawWindow);

  // Only a pointer that really moves selects. The engine also sends a move when the rows
  // slide under a resting pointer (a redraw, a scroll, the window appearing under it), and
  // that must not change what Enter pastes. The first move after the window comes back is
  // only noted: the pointer may simply rest where the window appeared.
  let pointerAt = null;
  document.addEventListener('mousemove', (e) => {
    const at = e.clientX + ',' + e.clientY;
    const moved = pointerAt !== null && pointerAt !== at;
    pointerAt = at;
    if (!moved) return;
    const b = e.target.closest && e.target.closest('#list .row');
    if (!b) return;
    const i = Number(b.dataset.i);
    if (i !== sel) select(i);
  });
  el.list.addEventListener('click', (e) => {
    const b = e.target.closest('.row');
    if (!b) return;
    const r = rows[Number(b.dataset.i)];
    if (!r) return;
    if (e.target.closest('.pin')) togglePin(r, false);
    else if (e.target.closest('.del')) removeRow(r);
    else clip.paste(r.id).catch((err) => say(errorText(err, '')));
  });
  el.undo.addEventListener('click', undo);
  el.peek.addEventListener('mousedown', (e) => { if (e.target !== el.peekTxt && !el.peekTxt.contains(e.target)) e.preventDefault(); });
  el.acts.addEventListener('mousedown', (e) => e.preventDefault());
  // A click on the status line must not take the caret out of the search field either.
  el.said.addEventListener('mousedown', (e) => e.preventDefault());
  el.keep.addEventListener('click', () => {
    el.keep.hidden = true;
    clip.keep().then((kept) => {
      if (kept) {
        clearTimeout(statusTimer);
        lasting = null;
        endSaying();
        askList();
      } else {
        say('That text is no longer on the clipboard.');
      }
      askState();
    }, (err) => say(errorText(err, '')));
  });
  el.acts.addEventListener('click', (e) => {
    const b = e.target.closest('button.tool');
    if (b) runTool(b.dataset.action);
  });

  // ---------------------------------------------------------------- header buttons

  el.pause.addEventListener('click', () => {
    const on = el.pause.getAttribute('aria-pressed') !== 'true';
    clip.pause(on).then(() => askState()).then(() => {
      say(on ? 'Capture paused. Nothing is being kept until you press it again.' : 'Watching again.');
    }, (err) => say(errorText(err, '')));
  });
  el.clear.addEventListener('click', pressClear);
  el.gear.addEventListener('click', () => (body.classList.contains('setting') ? closeSettings() : openSettings()));
  el.keys.addEventListener('click', () => (el.keysBox.hidden ? openKeys() : closeKeys()));
  el.keysDone.addEventListener('click', closeKeys);

  // ---------------------------------------------------------------- the keys list

  function keyRows() {
    return [
      ['Type', 'Search: every word, in any order, accents ignored'],
      ['↑ ↓', 'Move the selection'],
      ['Page Up  Page Down', 'Move by a page'],
      ['Home  End', 'First or last item (also with ' + MOD + ')'],
      ['Enter', enterDoes()],
      [MOD + '+Enter', 'Send it to its first tool'],
      [MOD + '+P', 'Pin or unpin it'],
      [MOD + '+Delete', 'Remove it (' + MOD + '+Backspace when the search is empty)'],
      [MOD + '+Z', 'Undo a removal, for 10 seconds'],
      ['Esc', 'Hide the window'],
      ['F11', 'Full screen'],
      [displayShortcut(HOTKEY), 'Open this window from any application'],
    ];
  }

  function openKeys() {
    if (body.classList.contains('setting')) closeSettings();
    const list = el.keysList;
    list.replaceChildren();
    for (const [keys, what] of keyRows()) {
      const dt = node('dt', '');
      dt.appendChild(node('kbd', 'key', keys));
      list.appendChild(dt);
      list.appendChild(node('dd', '', what));
    }
    body.classList.add('keying');
    el.keysBox.hidden = false;
    el.keys.setAttribute('aria-expanded', 'true');
    el.keysDone.focus();
  }

  function closeKeys() {
    body.classList.remove('keying');
    el.keysBox.hidden = true;
    el.keys.setAttribute('aria-expanded', 'false');
    if (rows.length) showSelection();
    el.q.focus();
  }

  // ---------------------------------------------------------------- settings panel

  const msgLines = [$('hkMsg'), $('apMsg'), $('qpMsg')];
  const ui = {
    qpWrap: $('qpWrap'), qpNo: $('qpNo'), qpWhere: $('qpWhere'), qpMode: $('qpMode'), qpSay: $('qpSay'),
    qpMore: $('qpMore'), qpPick: $('qpPick'), qpHoldWrap: $('qpHoldWrap'), qpHold: $('qpHold'),
    qpClose: $('qpClose'), qpCount: $('qpCount'), qpMsg: $('qpMsg'), hkNow: $('hkNow'),
    hkPresets: $('hkPresets'), hkRec: $('hkRec'), hkMsg: $('hkMsg'), hkWhere: $('hkWhere'), winAt: $('winAt'),
    ce: $('ce'), ceWrap: $('ceWrap'),
    ap: $('ap'), apMsg: $('apMsg'), apAllow: $('apAllow'), asWrap: $('asWrap'), as: $('as'),
    keep: $('keep'), ver: $('ver'), verGo: $('verGo'), verGet: $('verGet'),
    setDone: $('setDone'), verNote: $('verNote'), asTitle: $('asTitle'), apNote: $('apNote'),
  };

  if (PLATFORM === 'linux') ui.asTitle.textContent = 'Start when you sign in';
  ui.apNote.textContent = 'Choosing an item puts it on the clipboard and presses paste once in the app you were in. Off: you press '
    + (IS_MAC ? '⌘+V' : 'Ctrl+V') + ' yourself.';
  {
    let host = '';
    try { host = new URL(clip.site).hostname; } catch (_) { host = ''; }
    ui.verNote.textContent = 'Checks only when you press it: one request for a public file on '
      + (host || 'the maker’s site') + ', nothing else sent.';
  }

  function openSettings() {
    if (!el.keysBox.hidden) closeKeys();
    body.classList.add('setting');
    el.set.hidden = false;
    el.gear.setAttribute('aria-expanded', 'true');
    ui.setDone.focus();
    clip.settings().then(paintSettings, (err) => { ui.hkMsg.textContent = errorText(err, 'That did not save.'); });
  }

  function closeSettings() {
    body.classList.remove('setting');
    el.set.hidden = true;
    if (rows.length) showSelection(); // the list had no height while the panel was open
    el.gear.setAttribute('aria-expanded', 'false');
    el.q.focus();
  }

  function chips(box, entries, current, send) {
    box.replaceChildren();
    for (const [value, label] of entries) {
      const b = node('button', 'chip', label);
      b.type = 'button';
      const on = value === current;
      b.classList.toggle('on', on);
      b.setAttribute('aria-pressed', on ? 'true' : 'false');
      b.addEventListener('click', () => send(value));
      box.appendChild(b);
    }
  }

  function sendPatch(patch, line) {
    for (const m of msgLines) m.textContent = '';
    return clip.setSettings(patch).then((v) => {
      paintSettings(v);
      return askState();
    }, (err) => {
      line.textContent = errorText(err, 'That did not save.');
    });
  }

  function paintSettings(v) {
    if (!v || typeof v !== 'object' || !v.settings) return;
    const s = v.settings;
    if (typeof s.hotkey === 'string' && s.hotkey) HOTKEY = s.hotkey;
    ui.hkNow.textContent = displayShortcut(HOTKEY);

    chips(ui.hkPresets, (v.presets || []).map((p) => [p, displayShortcut(p)]), HOTKEY,
      (p) => sendPatch({ hotkey: p }, ui.hkMsg));
    // Where the shortcut reaches only some windows, the way to reach the list from all.
    ui.hkWhere.textContent = String(v.shortcutHint || '');
    ui.hkWhere.hidden = !v.shortcutHint;

    ui.ap.checked = Boolean(s.auto_paste);
    showEnter(Boolean(s.auto_paste));
    ui.asWrap.hidden = v.autostart === null || v.autostart === undefined;
    ui.as.checked = v.autostart === true;
    ui.apMsg.textContent = s.auto_paste && v.pasteReady === false ? String(v.pasteHint || '') : '';
    ui.apAllow.hidden = !(v.mac === true && s.auto_paste && v.pasteReady === false);

    const quickOk = v.quickAvailable !== false;
    ui.qpWrap.hidden = !quickOk;
    ui.qpNo.hidden = quickOk;
    // Unavailable: why, when the native side says (another program took Ctrl+V);
    // available: where quick paste works, on a system where that needs saying.
    const quickNote = typeof v.quickNote === 'string' ? v.quickNote : '';
    if (ui.qpNoText === undefined) ui.qpNoText = ui.qpNo.textContent;
    ui.qpNo.textContent = !quickOk && quickNote ? quickNote : ui.qpNoText;
    ui.qpWhere.textContent = quickOk ? quickNote : '';
    ui.qpWhere.hidden = !ui.qpWhere.textContent;
    // Only where the native side can switch the desktop's accessibility.
    ui.ceWrap.hidden = v.caretEverywhere !== true;
    ui.ce.checked = Boolean(s.caret_everywhere);
    const quick = s.quick;
    const qp = (member) => (value) => sendPatch({ [member]: value }, ui.qpMsg);
    chips(ui.qpMode, [['hold', 'Hold Ctrl+V'], ['chord', 'Ctrl+Shift+V'], ['off', 'Off']], quick, qp('quick'));
    chips(ui.qpPick, [['sticky', 'It stays open'], ['release', 'Let go of Ctrl to paste']],
      s.quick_pick === 'click' ? 'sticky' : s.quick_pick, qp('quick_pick'));
    const holds = Array.isArray(v.quickHolds) ? v.quickHolds : [250, 400, 650];
    chips(ui.qpHold, holds.map((ms) => [ms, ms < 300 ? 'Short' : ms < 500 ? 'Normal' : 'Long']),
      s.quick_hold_ms, qp('quick_hold_ms'));
    chips(ui.qpClose, [['outside', 'Click outside'], ['double', 'Double-click'], ['right', 'Right-click']],
      s.quick_close || 'outside', qp('quick_close'));
    const counts = Array.isArray(v.quickCounts) ? v.quickCounts : [3, 5, 8];
    chips(ui.qpCount, counts.map((n) => [n, String(n)]), s.quick_count, qp('quick_count'));
    chips(ui.winAt, [['last', 'Where I left it'], ['center', 'In the centre'], ['mouse', 'By the mouse']],
      s.window_at, qp('window_at'));
    ui.qpMore.hidden = quick === 'off';
    ui.qpHoldWrap.hidden = quick !== 'hold';

    if (quick === 'off') {
      ui.qpSay.textContent = 'Off: Ctrl+V is untouched and there is no bubble. The full list still opens with its shortcut.';
    } else {
      const opener = quick === 'chord'
        ? 'Ctrl+V pastes as usual; Ctrl+Shift+V opens a small bubble of recent items at the text cursor. '
        : quick === 'hold'
          ? 'Tap Ctrl+V to paste as usual. Hold it a moment for a small bubble of recent items at the text cursor. '
          : '';
      const choosing = s.quick_pick === 'release'
        ? 'Keep Ctrl down, tap V or the arrows to move, let go of Ctrl to paste.'
        : 'It stays open: choose with the arrows, the wheel or the mouse, paste with Enter, a click, 1–9 or Ctrl+V again.';
      ui.qpSay.textContent = opener + choosing;
    }

    const days = Array.isArray(v.keepDays) ? v.keepDays : [1, 7, 30];
    chips(ui.keep, days.map((d) => [d, d === 1 ? '1 day' : d + ' days']), s.keep_days,
      (d) => sendPatch({ keep_days: d }, ui.hkMsg));

    draw();
  }

  // Escape closes the panel wherever the focus is in it (a chip press repaints its row of
  // chips, so the pressed chip is gone and the focus falls back to the page body): the
  // page's one Escape handler, with the search field's keys.
  ui.setDone.addEventListener('click', closeSettings);

  ui.ap.addEventListener('change', () => sendPatch({ auto_paste: ui.ap.checked }, ui.apMsg));
  ui.ce.addEventListener('change', () => sendPatch({ caret_everywhere: ui.ce.checked }, ui.qpMsg));
  ui.as.addEventListener('change', () => {
    const on = ui.as.checked;
    for (const m of msgLines) m.textContent = '';
    clip.setAutostart(on).then(paintSettings, (err) => {
      ui.as.checked = !on;
      ui.apMsg.textContent = typeof err === 'string' && err ? err : 'That did not save.';
    });
  });
  ui.apAllow.addEventListener('click', () => { clip.openAccessibility().catch(() => {}); });

  // The recorder: spells a pressed combination the way the native parser reads it.
  const NAMED_KEYS = new Set(['Space', 'Backquote', 'Period', 'Comma', 'Slash', 'Semicolon', 'Quote',
    'BracketLeft', 'BracketRight', 'Minus', 'Equal', 'Insert']);
  const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta', 'OS', 'Super', 'Hyper', 'AltGraph']);

  function keyName(code) {
    let m = /^Key([A-Z])$/.exec(code);
    if (m) return m[1];
    m = /^Digit([0-9])$/.exec(code);
    if (m) return m[1];
    if (/^F[0-9]{1,2}$/.test(code)) return code;
    if (NAMED_KEYS.has(code)) return code;
    return null;
  }

  // The modifiers held in the recorder, by name, as their own presses tell: some engines
  // report the Super key's press but not its flag on the key pressed with it.
  function modifierName(e) {
    if (e.key === 'Control') return 'Ctrl';
    if (e.key === 'Alt' || e.key === 'AltGraph') return 'Alt';
    if (e.key === 'Shift') return 'Shift';
    if (['Meta', 'OS', 'Super', 'Hyper'].includes(e.key) || /^(Meta|OS)(Left|Right)$/.test(e.code)) return 'Super';
    return null;
  }
  const held = new Set();
  // One press of modifiers from the first down to the last up: whether a key reached the
  // recorder in it. When none did although Ctrl, Alt or Super was held for a moment, the
  // desktop most likely kept the combination for itself (a window manager's own shortcut
  // never reaches a window; only its modifiers do), and the panel says so. A quick tap of
  // a modifier alone says nothing.
  const CHORD_MS = 250;
  let chord = null;
  const TAKEN_SAID = 'That combination never reached this window — the desktop may be using it. Try another.';

  function chordEnded(at) {
    const c = chord;
    chord = null;
    held.clear();
    if (c && !c.key && c.counted && at - c.since >= CHORD_MS) {
      for (const m of msgLines) m.textContent = '';
      ui.hkMsg.textContent = TAKEN_SAID;
    }
  }

  ui.hkRec.addEventListener('keyup', (e) => {
    const name = modifierName(e);
    if (!name) return;
    held.delete(name);
    if (!held.size) chordEnded(e.timeStamp);
  });
  ui.hkRec.addEventListener('blur', (e) => { if (held.size) chordEnded(e.timeStamp); });

  ui.hkRec.addEventListener('keydown', (e) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.key === 'Escape') {
      ui.hkRec.value = '';
      chord = null;
      held.clear();
      ui.hkRec.blur();
      return;
    }
    const name = modifierName(e);
    if (name || MODIFIER_KEYS.has(e.key)) {
      if (!chord) chord = { key: false, counted: false, since: e.timeStamp };
      if (name) held.add(name);
      if (name && name !== 'Shift') chord.counted = true;
      return;
    }
    if (chord) chord.key = true;
    const key = keyName(e.code);
    if (!key) {
      for (const m of msgLines) m.textContent = '';
      ui.hkMsg.textContent = 'That key can’t be used in a shortcut.';
      return;
    }
    const superDown = e.metaKey || held.has('Super') || ['OS', 'Super'].some((k) => e.getModifierState(k));
    const parts = [];
    if (e.ctrlKey) parts.push('Ctrl');
    if (superDown) parts.push('Super');
    if (e.altKey) parts.push('Alt');
    if (e.shiftKey) parts.push('Shift');
    parts.push(key);
    const spec = parts.join('+');
    ui.hkRec.value = displayShortcut(spec);
    sendPatch({ hotkey: spec }, ui.hkMsg);
  });

  ui.verGo.addEventListener('click', () => {
    ui.verGo.disabled = true;
    ui.ver.textContent = 'Checking…';
    clip.updateCheck().then((r) => {
      ui.verGo.disabled = false;
      if (r && r.newer === true) {
        ui.ver.textContent = 'Version ' + r.latest + ' is out (you have ' + r.current + ').';
        ui.verGet.hidden = false;
      } else {
        ui.ver.textContent = 'Up to date · ' + (r ? r.current : '') + '.';
        ui.verGet.hidden = true;
      }
    }, (err) => {
      ui.verGo.disabled = false;
      ui.ver.textContent = errorText(err, 'Couldn’t check just now.');
    });
  });
  ui.verGet.addEventListener('click', () => { clip.updateOpen().catch(() => {}); });

  // ---------------------------------------------------------------- focus and events

  // The newest row when the window was left: if it is another one on coming back, items
  // were copied meanwhile and the selection goes back to the newest row. The page is
  // loaded while its window is hidden, so it starts with no newest row seen: the first
  // showing lights the newest row whatever was copied since the start.
  let newestWhenLeft = null;
  let away = false;

  // The latest capture when the window was left: a later one on coming back means
  // something new was copied, and the window opens on it with the search emptied.
  let captureWhenLeft = null;

  function leave() {
    if (away) return;
    away = true;
    captureWhenLeft = newest;
    newestWhenLeft = rows.length ? rows[0].id : null;
    pointerAt = null;
    disarmOnLeave();
  }

  function comeBack() {
    away = false;
    pointerAt = null;
    const newest = rows.length ? rows[0].id : null;
    if (newestWhenLeft !== undefined && newest !== newestWhenLeft && rows.length) {
      sel = 0;
      selId = newest;
      showSelection();
    } else if (rows.length) {
      showSelection();
    }
    newestWhenLeft = undefined;
  }

  window.addEventListener('blur', leave);
  document.addEventListener('visibilitychange', () => { if (document.hidden) leave(); });
  function clearSearchIfCopied() {
    const before = captureWhenLeft;
    captureWhenLeft = null;
    const typed = el.q.value;
    askState().then(() => {
      // Not when the user has typed since the window came back.
      if (before === null || newest === null || newest <= before || !typed || el.q.value !== typed) return;
      el.q.value = '';
      sel = 0;
      selId = null;
      askList();
    });
  }

  window.addEventListener('focus', () => {
    comeBack();
    clearSearchIfCopied();
    if (!body.classList.contains('setting')) {
      el.q.focus();
      el.q.select();
    }
    askWindow();
  });

  clip.onChange(() => { askList(); askState(); });
  // A text refused as looking like a secret may be kept anyway while it is still on the
  // clipboard. The page never has the text: the native side holds it and answers false
  // when it is gone.
  clip.onRefusal((p) => {
    say(p && p.reason ? p.reason : 'Skipped something.');
    el.keep.hidden = !(p && p.canKeep === true);
    askState();
  });
  clip.onPasteFailed((p) => say(typeof p === 'string' ? p : ''));
  // The window manager may apply a change after the command answered, or make one of its
  // own (its keys, its menu): the bar follows what the window reports.
  clip.onWindow((state) => {
    windowReports += 1;
    paintWindow(state);
  });

  // ---------------------------------------------------------------- start

  if (clip.demo) {
    const banner = node('div', 'demo', 'Demo data — not connected to a clipboard');
    banner.setAttribute('role', 'note');
    el.q.parentNode.insertBefore(banner, el.q);
  }
  el.q.focus();
  askState();
  askList();
  askWindow();
})();
