// Shared pieces of the page tests: a static server for ui/ that sends the program's
// content-security policy, Debian's Chromium through playwright-core, and a scripted
// stand-in for the shell's script interface (window.__LARKSPAN__).
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const UI_DIR = path.resolve(here, '../../ui');
export const ARTIFACTS = process.env.LARKSPAN_UI_ARTIFACTS
  || path.resolve(here, '../../build/test-artifacts/ui');

// The program's own policy, from the one file it is built from.
export const CSP = fs.readFileSync(path.join(UI_DIR, 'content_security_policy.txt'), 'utf8').trim();

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml' };

export function startServer() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.resolve(UI_DIR, name);
    if (!file.startsWith(UI_DIR + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Content-Security-Policy': CSP,
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ server, base: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

// Playwright starts the browser on a fresh profile folder of its own (its --user-data-dir,
// removed again on close). Every page gets its own context, so a controlled clock, which
// belongs to the context, never leaks from one test into the next.
export async function launch() {
  const browser = await chromium.launch({
    executablePath: process.env.LARKSPAN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    // `screen`: the viewport and the scale factor, when not the default window's.
    async newPage(screen = {}) {
      const context = await browser.newContext({ viewport: { width: 420, height: 540 }, ...screen });
      const page = await context.newPage();
      page.on('close', () => { context.close().catch(() => {}); });
      return page;
    },
    close: () => browser.close(),
  };
}

// The stand-in for the shell. `config.answers` maps a command to its answer:
//   a plain value            resolves with it (clip_list rows are filtered by the query
//                            the way the native side does, on the preview)
//   { __reject: text }       rejects with the text
//   { __seq: [a, b, …] }     one answer per call, the last one repeated
//   { __hold: true }         stays pending until window.__release(cmd, value)
//   { __all: rows }          clip_list: these rows for any query, not filtered
// Every call is recorded in window.__calls as { cmd, args }; window.__emit(event,
// payload) plays a native event.
function standIn(config) {
  const answers = Object.assign({}, config.answers);
  const listeners = {};
  const held = {};
  window.__calls = [];
  window.__answers = answers;
  window.__emit = (event, payload) => (listeners[event] || []).forEach((fn) => fn(payload));
  // Resolves every held call of cmd, or only the one at position `which` (in call order).
  window.__release = (cmd, value, which) => {
    const r = held[cmd] || [];
    if (Number.isInteger(which)) { r.splice(which, 1)[0](value); return; }
    delete held[cmd];
    r.forEach((f) => f(value));
  };
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
  window.__held = () => Object.keys(held).filter((k) => held[k].length);
  const answer = (cmd, args) => {
    let a = answers[cmd];
    if (a && a.__seq) a = a.__seq.length > 1 ? a.__seq.shift() : a.__seq[0];
    if (a && a.__hold) return new Promise((resolve) => { (held[cmd] = held[cmd] || []).push(resolve); });
    if (a && a.__reject !== undefined) return Promise.reject(a.__reject);
    // { __all: rows }: the rows whatever the query (the native search finds more than a
    // substring of the preview).
    if (a && a.__all) return Promise.resolve(JSON.parse(JSON.stringify(a.__all)));
    if (cmd === 'clip_list' && Array.isArray(a)) {
      const q = String(args.query || '').trim().toLowerCase();
      return Promise.resolve(a.filter((r) => !q || String(r.preview).toLowerCase().includes(q)));
    }
    return Promise.resolve(a === undefined ? null : JSON.parse(JSON.stringify(a)));
  };
  window.__LARKSPAN__ = {
    platform: config.platform || 'windows',
    site: 'https://example.com',
    invoke(cmd, args) {
      window.__calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      return answer(cmd, args);
    },
    listen(event, fn) { (listeners[event] = listeners[event] || []).push(fn); },
  };
}

export const DEFAULT_STATE = { paused: false, kept: 0, cap: 1000, pinCap: 500, hotkey: 'CmdOrCtrl+Shift+V', autoPaste: true,
  version: '0.2.0', tray: true };

export function settingsView(over = {}) {
  const settings = Object.assign({
    hotkey: 'CmdOrCtrl+Shift+V', auto_paste: true, keep_days: 7, quick: 'hold', quick_pick: 'release',
    quick_hold_ms: 400, quick_at: 'caret', quick_count: 5, quick_close: 'outside', caret_everywhere: false,
    window_at: 'last', window_pos: null, rev: 1,
  }, over.settings || {});
  return Object.assign({
    settings, saved: Object.assign({}, settings),
    presets: ['CmdOrCtrl+Shift+V', 'Alt+V', 'CmdOrCtrl+Alt+V', 'CmdOrCtrl+Shift+Space'],
    keepDays: [1, 7, 30], pasteReady: true, pasteHint: '', mac: false, autostart: false,
    quickAvailable: true, quickHolds: [250, 400, 650], quickCounts: [3, 5, 8],
    quickCloses: ['outside', 'double', 'right'],
    quickNote: '',
    caretEverywhere: false,
    shortcutHint: '',
  }, over, { settings });
}

// Opens a page with the stand-in; `answers` are merged over harmless defaults.
export async function openWithShell(browser, url, { answers = {}, platform, clock, screen } = {}) {
  const page = await browser.newPage(screen);
  page.on('pageerror', (err) => { page.__errors = (page.__errors || []).concat(String(err)); });
  // Time stands still at `clock` from before the page loads (however long a busy machine
  // takes to load it); tests move it with page.clock.runFor.
  if (clock) {
    await page.clock.install({ time: clock - 60 * 1000 });
    await page.clock.pauseAt(clock);
  }
  await page.addInitScript(standIn, {
    platform,
    answers: Object.assign({
      clip_list: [], clip_state: DEFAULT_STATE, clip_win_state: { max: false, full: false },
      settings_get: settingsView(), clip_close: null,
    }, answers),
  });
  await page.goto(url);
  return page;
}

export const violations = (page) => page.evaluate(() => window.__violations);
export const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => !c || x.cmd === c), cmd);
export const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__emit(e, p), [event, payload]);
export const setAnswer = (page, cmd, value) => page.evaluate(([c, v]) => { window.__answers[c] = v; }, [cmd, value]);

export function shot(page, name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  return page.screenshot({ path: path.join(ARTIFACTS, name + '.png') });
}
