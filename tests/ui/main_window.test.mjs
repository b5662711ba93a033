// The main window's page in Chromium, with a scripted shell: what it sends and how it redraws.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  startServer, launch, openWithShell, calls, emit, setAnswer, shot, settingsView, violations, DEFAULT_STATE,
} from './harness.mjs';

const DEFAULT_STATE_NEWEST = { ...DEFAULT_STATE };

let server; let base; let browser;
before(async () => {
  ({ server, base } = await startServer());
  browser = await launch();
});
after(async () => {
  await browser.close();
  server.close();
});

const NOW = new Date('2026-03-02T12:00:00Z').getTime();
const ROWS = [
  { id: 31, preview: 'https://example.com/a', at: NOW - 10 * 1000, kind: 'Captured', content: 'link', colors: [] },
  { id: 30, preview: '#121212 #B676FF', at: NOW - 5 * 60 * 1000, kind: 'Captured', content: 'colors', colors: ['121212', 'b676ff'] },
  { id: 29, preview: 'Quarterly notes <b>bold</b> & "quoted"', at: NOW - 3 * 3600 * 1000, kind: 'Pinned', content: 'text', colors: [] },
  { id: 28, preview: 'ana@example.org', at: NOW - 4 * 86400 * 1000, kind: 'Captured', content: 'email', colors: [] },
];

const open = (answers, opts = {}) => openWithShell(browser, base + 'index.html', { answers, ...opts });
const text = (page, sel) => page.locator(sel).textContent();
const visible = (page, sel) => page.locator(sel).isVisible();
const selIndex = (page) => page.evaluate(() => {
  const all = Array.from(document.querySelectorAll('#list [role=option]'));
  return all.findIndex((b) => b.getAttribute('aria-selected') === 'true');
});
const rowsDrawn = (page) => page.locator('#list [role=option]').count();


describe('bridge', () => {
  test('real bridge: argument shapes, fixed answers of the window methods, rejections pass through', async () => {
    const page = await open({
      clip_drag: { __reject: 'no window' }, clip_win_pos: { __reject: 'no window' },
      clip_win_max: { __reject: 'x' }, clip_win_move: { __reject: 'x' },
      settings_set: { __reject: 'Press a combination.' },
    });
    const out = await page.evaluate(async () => {
      window.__calls.length = 0;
      const r = {};
      r.demo = VTClip.demo;
      await VTClip.list();
      await VTClip.list('abc');
      r.drag = await VTClip.drag();
      r.pos = await VTClip.winPos();
      r.max = await VTClip.winMax();
      r.move = await VTClip.winMove(5, -7);
      r.set = await VTClip.setSettings({ hotkey: '' }).then(() => 'resolved', (e) => e);
      await VTClip.open(4, 'qr');
      await VTClip.pause(true);
      r.calls = window.__calls;
      return r;
    });
    assert.equal(out.demo, false);
    assert.equal(out.drag, false);
    assert.equal(out.pos, null);
    assert.equal(out.max, null);
    assert.equal(out.move, undefined);
    assert.equal(out.set, 'Press a combination.');
    assert.deepEqual(out.calls, [
      { cmd: 'clip_list', args: { query: '' } },
      { cmd: 'clip_list', args: { query: 'abc' } },
      { cmd: 'clip_drag', args: {} },
      { cmd: 'clip_win_pos', args: {} },
      { cmd: 'clip_win_max', args: {} },
      { cmd: 'clip_win_move', args: { x: 5, y: -7 } },
      { cmd: 'settings_set', args: { patch: { hotkey: '' } } },
      { cmd: 'clip_open', args: { id: 4, action: 'qr' } },
      { cmd: 'clip_pause', args: { on: true } },
    ]);
    assert.equal(await page.locator('.demo').count(), 0, 'no demo banner inside the program');
    await page.close();
  });

  test('demo in a plain browser: banner above the search field, invented rows, one refusal after 2.6 s', async () => {
    const page = await browser.newPage();
    await page.clock.install({ time: NOW });
    await page.goto(base + 'index.html');
    assert.equal(await page.evaluate(() => VTClip.demo), true);
    assert.equal(await text(page, '.demo'), 'Demo data — not connected to a clipboard');
    assert.equal(await page.evaluate(() => document.querySelector('.demo').nextElementSibling.id), 'q');
    assert.ok(await rowsDrawn(page) > 3);
    const previews = await page.locator('#list .pv').allTextContents();
    assert.ok(previews.every((p) => Array.from(p).length <= 68), 'previews are one line of at most 68 characters');
    assert.equal(await visible(page, '#said'), false);
    await page.clock.runFor(2600);
    assert.equal(await text(page, '#saidTxt'), 'Skipped — looked like a card number');
    await page.locator('#q').fill('HELLO');
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 1);
    await page.close();
  });
});

describe('the list', () => {
  test('empty history: sentence with the shortcut in display form, no count, no tools row', async () => {
    const page = await open({ clip_list: [] });
    await page.waitForSelector('.empty');
    assert.equal(await text(page, '.empty strong'), 'Nothing copied yet');
    assert.equal(await text(page, '.empty p'),
      'Copy something anywhere on this computer and it appears here. Press Ctrl + Shift + V to open this window from any application.');
    assert.equal(await text(page, '.empty .key'), 'Ctrl + Shift + V');
    assert.equal(await text(page, '#count'), '');
    assert.equal(await visible(page, '#acts'), false);
    assert.equal(await page.title(), 'Larkspan');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    await shot(page, 'main-empty');
    await page.close();
  });

  test('the empty state follows the shortcut the state answers', async () => {
    const page = await open({ clip_state: { paused: false, hotkey: 'Super+Alt+K' } }, { platform: 'linux' });
    await page.waitForFunction(() => document.querySelector('.empty .key')?.textContent === 'Super + Alt + K');
    await page.close();
  });

  test('rows: leads, swatches set from script, pinned rows, times, count, previews stay text', async () => {
    const page = await open({ clip_list: ROWS }, { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    assert.equal(await rowsDrawn(page), 4);
    assert.equal(await text(page, '#count'), '4 items');
    const rows = await page.evaluate(() => Array.from(document.querySelectorAll('#list [role=option]')).map((b) => ({
      id: b.dataset.id, i: b.dataset.i, tab: b.tabIndex, sel: b.getAttribute('aria-selected'),
      pinned: b.classList.contains('pinned'), tag: b.querySelector('.tag')?.textContent ?? null,
      swatches: Array.from(b.querySelectorAll('.sw')).map((s) => getComputedStyle(s).backgroundColor),
      pv: b.querySelector('.pv').textContent, when: b.querySelector('.when').textContent,
      pin: b.querySelector('.pin').title, markup: b.querySelector('.pv').children.length,
    })));
    assert.deepEqual(rows.map((r) => [r.id, r.i, r.tab, r.sel]), [
      ['31', '0', -1, 'true'], ['30', '1', -1, 'false'], ['29', '2', -1, 'false'], ['28', '3', -1, 'false']]);
    assert.deepEqual(rows.map((r) => r.tag), ['Link', null, null, 'Email']);
    assert.deepEqual(rows[1].swatches, ['rgb(18, 18, 18)', 'rgb(182, 118, 255)']);
    assert.deepEqual(rows.map((r) => r.when), ['just now', '5m ago', 'Pinned', '4d ago']);
    assert.deepEqual(rows.map((r) => r.pin), ['Pin — Ctrl+P', 'Pin — Ctrl+P', 'Unpin — Ctrl+P', 'Pin — Ctrl+P']);
    assert.deepEqual(rows.map((r) => r.pinned), [false, false, true, false]);
    assert.equal(rows[2].pv, 'Quarterly notes <b>bold</b> & "quoted"');
    assert.equal(rows[2].markup, 0, 'a preview never becomes markup');
    assert.deepEqual(await violations(page), [], 'nothing breaks the content-security policy');
    await shot(page, 'main-list');
    await page.close();
  });

  test('swatches: only six lower-case hexadecimal digits are drawn; one row reads "1 item"', async () => {
    const page = await open({ clip_list: [
      { id: 1, preview: '#fff #ABCDEF', at: NOW, kind: 'Captured', content: 'colors', colors: ['fff', 'ABCDEF', 'b676ff', 'b676ffaa'] },
    ] });
    await page.waitForSelector('#list [role=option]');
    assert.equal(await page.locator('#list .sw').count(), 1);
    assert.equal(await text(page, '#count'), '1 item');
    await page.close();
  });

  test('relative times at their edges', async () => {
    const ages = [[0, 'just now'], [-5000, 'just now'], [44 * 1000, 'just now'], [45 * 1000, '1m ago'],
      [(59 * 60 + 29) * 1000, '59m ago'], [(59 * 60 + 30) * 1000, '1h ago'], [(23 * 60 + 29) * 60 * 1000, '23h ago'],
      [(23 * 60 + 30) * 60 * 1000, '1d ago'], [36 * 3600 * 1000, '2d ago']];
    const page = await open({ clip_list: ages.map(([age], i) => (
      { id: i + 1, preview: 'x' + i, at: NOW - age, kind: 'Captured', content: 'text', colors: [] })) }, { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    assert.deepEqual(await page.locator('#list .when').allTextContents(), ages.map(([, w]) => w));
    await page.close();
  });
});

describe('keyboard in the search field', () => {
  test('selection moves and clamps; typing sends the query and goes back to the first row', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#list [role=option]');
    const q = page.locator('#q');
    await q.press('ArrowUp');
    assert.equal(await selIndex(page), 0);
    for (let i = 0; i < 6; i++) await q.press('ArrowDown');
    assert.equal(await selIndex(page), 3, 'Down on the last row stays there');
    await q.press('Home');
    assert.equal(await selIndex(page), 0);
    await q.press('End');
    assert.equal(await selIndex(page), 3);
    await page.evaluate(() => { window.__calls.length = 0; });
    await q.press('e');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_list'));
    assert.deepEqual((await calls(page, 'clip_list')).map((c) => c.args), [{ query: 'e' }]);
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 3);
    assert.equal(await selIndex(page), 0);
    await q.press('ArrowDown');
    await q.press('Enter');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_paste'));
    assert.deepEqual((await calls(page, 'clip_paste')).map((c) => c.args), [{ id: 29 }]);
    await page.close();
  });

  test('a late answer for an older query never replaces the rows of a newer one', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#list [role=option]');
    await setAnswer(page, 'clip_list', { __hold: true });
    await page.locator('#q').press('a');
    await page.locator('#q').press('n');
    await page.waitForFunction(() => window.__held().includes('clip_list'));
    await page.evaluate(([newer, older]) => { window.__release('clip_list', newer, 1); window.__release('clip_list', older, 0); },
      [ROWS.slice(3), ROWS]);
    await page.waitForTimeout(50);
    assert.deepEqual(await page.locator('#list [role=option]').evaluateAll((bs) => bs.map((b) => b.dataset.id)), ['28']);
    await page.close();
  });

  test('gaining the focus selects the query and asks the window state, unless the settings are open', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#list [role=option]');
    await page.locator('#q').fill('notes');
    await page.locator('#gear').focus();
    await page.evaluate(() => { window.__calls.length = 0; window.dispatchEvent(new Event('focus')); });
    assert.deepEqual(await page.evaluate(() => {
      const q = document.activeElement;
      return [q.id, q.selectionStart, q.selectionEnd];
    }), ['q', 0, 5]);
    // The history's state too: whether something was copied while the window was away.
    assert.deepEqual((await calls(page)).map((c) => c.cmd), ['clip_state', 'clip_win_state']);
    await page.locator('#gear').click();
    await page.waitForSelector('#qpMode .chip');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'setDone');
    await page.close();
  });

  test('a filter that matches nothing says so, hides the tools row; an emptied field brings the rows back', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#acts:not([hidden])');
    await page.locator('#q').fill('zzz-nothing');
    await page.waitForSelector('.empty');
    assert.equal(await text(page, '.empty strong'), 'Nothing matches');
    assert.equal(await text(page, '.empty p'), 'No item in the history contains “zzz-nothing”. Change the search or clear it to see everything.');
    assert.equal(await visible(page, '#acts'), false);
    assert.equal(await text(page, '#count'), '');
    // With no rows, Enter, the tool key, pin and remove send nothing.
    await page.evaluate(() => { window.__calls.length = 0; });
    for (const k of ['Enter', 'Control+Enter', 'Control+p', 'Control+Delete', 'ArrowDown']) await page.locator('#q').press(k);
    assert.deepEqual(await calls(page), []);
    await page.locator('#q').fill('');
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 4);
    assert.equal(await selIndex(page), 0);
    await page.close();
  });

  test('tools row per content kind, Ctrl+Enter runs the first tool, a refused tool is said', async () => {
    const page = await open({ clip_list: ROWS, clip_open: false });
    await page.waitForSelector('#acts:not([hidden])');
    const toolsNow = () => page.evaluate(() => ({
      what: document.getElementById('actsWhat').textContent,
      tools: Array.from(document.querySelectorAll('#acts button')).map((b) => [b.dataset.action, b.textContent, b.tabIndex]),
    }));
    assert.deepEqual(await toolsNow(), { what: 'Link', tools: [['scan', 'Scan the siteCtrl↵', -1], ['qr', 'QR code', -1]] });
    await page.locator('#q').press('ArrowDown');
    assert.deepEqual(await toolsNow(), { what: 'Colours', tools: [['palette', 'Open as a paletteCtrl↵', -1]] });
    await page.locator('#q').press('ArrowDown');
    assert.deepEqual(await toolsNow(), { what: 'Send to', tools: [['qr', 'QR codeCtrl↵', -1]] });
    await page.locator('#q').press('Control+Enter');
    await page.waitForSelector('#said:not([hidden])');
    assert.equal(await text(page, '#saidTxt'), 'That item cannot go to that tool.');
    assert.deepEqual((await calls(page, 'clip_open')).map((c) => c.args), [{ id: 29, action: 'qr' }]);
    assert.equal(await calls(page, 'clip_paste').then((c) => c.length), 0, 'Ctrl+Enter does not paste');
    // A click on a tool keeps the caret in the field.
    await page.locator('#acts button').first().click();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    await page.close();
  });

  test('pin, unpin and remove by key; a full pin limit is said', async () => {
    const page = await open({ clip_list: ROWS, clip_pin: { Full: { cap: 500 } }, clip_unpin: true, clip_remove: true });
    await page.waitForSelector('#list [role=option]');
    const q = page.locator('#q');
    await page.evaluate(() => { window.__calls.length = 0; });
    await q.press('Control+p');
    await page.waitForSelector('#said:not([hidden])');
    assert.equal(await text(page, '#saidTxt'), 'Pinned snippets are full on this plan — 500 of them.');
    await q.press('ArrowDown');
    await q.press('ArrowDown');
    await q.press('Control+Shift+P');
    await q.press('ArrowDown');
    await q.press('Control+Delete');
    await q.press('Control+Backspace');
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'clip_list').length >= 4);
    const sent = (await calls(page)).map((c) => c.cmd + ' ' + JSON.stringify(c.args));
    assert.deepEqual(sent.filter((s) => !s.startsWith('clip_list')), [
      'clip_pin {"id":31}', 'clip_unpin {"id":29}', 'clip_remove {"id":28}', 'clip_remove {"id":28}']);
    await page.close();
  });

  test('mouse: hovering selects, the pin icon pins without a message, a click elsewhere pastes', async () => {
    const page = await open({ clip_list: ROWS, clip_pin: { Full: { cap: 500 } } });
    await page.waitForSelector('#list [role=option]');
    // A hover is a pointer that moves: the first position is only noted.
    await page.locator('#list [role=option]').nth(1).hover();
    await page.locator('#list [role=option]').nth(1).hover({ position: { x: 30, y: 10 } });
    assert.equal(await selIndex(page), 1);
    await page.locator('#list [role=option]').nth(1).locator('.pin').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_pin'));
    await page.locator('#list [role=option]').nth(3).locator('.pv').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_paste'));
    assert.deepEqual((await calls(page, 'clip_pin')).map((c) => c.args), [{ id: 30 }]);
    assert.deepEqual((await calls(page, 'clip_paste')).map((c) => c.args), [{ id: 28 }]);
    assert.equal(await visible(page, '#said'), false, 'no message on the mouse path');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    await page.close();
  });
});

// A history of n rows, newest first, as the native side lists them.
const history = (n, newestId = n) => Array.from({ length: n }, (_, i) => ({
  id: newestId - i, preview: `item ${newestId - i} ` + ((newestId - i) % 3 ? 'alpha' : 'beta'),
  at: NOW - (1100 - newestId + i) * 60 * 1000, kind: (newestId - i) % 97 === 5 ? 'Pinned' : 'Captured',
  content: (newestId - i) % 7 ? 'text' : 'link', colors: [],
}));
const litId = (page) => page.evaluate(() => document.querySelector('#list [aria-selected=true]')?.dataset.id ?? null);
const leave = (page) => page.evaluate(() => window.dispatchEvent(new Event('blur')));
const comeBack = (page) => page.evaluate(() => window.dispatchEvent(new Event('focus')));
// Plays a copy: the next list answer has `rows`, then the native side says the history changed.
const captured = async (page, rows) => {
  const asked = (await calls(page, 'clip_list')).length;
  await setAnswer(page, 'clip_list', rows);
  await emit(page, 'clip:changed', null);
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'clip_list').length > n, asked);
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0))); // the answer is drawn
};
const inView = (page) => page.evaluate(() => {
  const b = document.querySelector('#list [aria-selected=true]').getBoundingClientRect();
  const l = document.getElementById('list').getBoundingClientRect();
  return b.top >= l.top - 1 && b.bottom <= l.bottom + 1;
});

describe('the selection in daily use', () => {
  test('the lit item stays lit when rows change; copies made while away bring it back to the newest row', async () => {
    const page = await open({ clip_list: ROWS, clip_remove: true });
    await page.waitForSelector('#list [role=option]');
    const q = page.locator('#q');
    await q.press('ArrowDown');
    await q.press('ArrowDown');
    assert.equal(await litId(page), '29');

    // A copy arriving while the window is open pushes the rows down; the item stays lit.
    const newer = [{ id: 32, preview: 'fresh', at: NOW, kind: 'Captured', content: 'text', colors: [] }, ...ROWS];
    await captured(page, newer);
    assert.equal(await litId(page), '29');
    assert.equal(await selIndex(page), 3);

    // Escape, a copy elsewhere, the shortcut again: the newest row is lit, the query stays.
    await q.fill('e');
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 4);
    await q.press('ArrowDown');
    await q.press('Escape');
    await leave(page);
    const newest = [{ id: 33, preview: 'the newest one', at: NOW, kind: 'Captured', content: 'text', colors: [] }, ...newer];
    await captured(page, newest);
    await comeBack(page);
    assert.equal(await litId(page), '33');
    assert.equal(await q.inputValue(), 'e', 'the query survives');
    await q.press('Enter');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_paste'));
    assert.deepEqual((await calls(page, 'clip_paste')).map((c) => c.args), [{ id: 33 }]);

    // Away and back with nothing new: the selection stays where it was.
    await q.press('ArrowDown');
    await leave(page);
    await comeBack(page);
    assert.equal(await litId(page), '32');

    // The lit item removed: the row that takes its place is lit.
    await setAnswer(page, 'clip_list', newest.filter((r) => r.id !== 32));
    await q.press('Control+Delete');
    await page.waitForFunction(() => document.querySelector('#list [aria-selected=true]')?.dataset.id === '31');
    await page.close();
  });

  test('the first showing after the start lights the newest row, also after copies made before it', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#list [role=option]');
    const newer = [{ id: 32, preview: 'copied before the first showing', at: NOW, kind: 'Captured', content: 'text', colors: [] }, ...ROWS];
    await captured(page, newer);
    await comeBack(page);
    assert.equal(await litId(page), '32');
    await page.close();
  });

  test('a pointer resting over the list never selects; only moving it does', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#list [role=option]');
    // The engine's moves for a resting pointer: when the window appears under it, and again
    // after a redraw slid other rows under it.
    const box = await page.locator('#list [role=option]').nth(2).boundingBox();
    const restingMove = () => page.evaluate(([x, y]) => document.elementFromPoint(x, y)
      .dispatchEvent(new MouseEvent('mousemove', { clientX: x, clientY: y, bubbles: true })), [box.x + 40, box.y + 10]);
    await restingMove();
    assert.equal(await selIndex(page), 0);
    await captured(page, [{ id: 32, preview: 'fresh', at: NOW, kind: 'Captured', content: 'text', colors: [] }, ...ROWS]);
    await restingMove();
    assert.equal(await litId(page), '31', 'the lit row is the one it was');
    await page.mouse.move(box.x + 40, box.y + 12);
    assert.equal(await litId(page), '30', 'a real move selects the row under the pointer');
    await page.close();
  });
});

describe('a full history (1,000 rows)', () => {
  test('arrow keys change two rows only, End shows the last row, a copy adds one row, a copy while away shows the newest', async () => {
    const page = await open({ clip_list: history(1000) });
    await page.waitForSelector('#count:text("1000 items")');
    assert.ok(await rowsDrawn(page) < 40, 'only the rows in sight are in the document');
    await page.evaluate(() => {
      window.__changes = [];
      new MutationObserver((m) => window.__changes.push(...m)).observe(document.getElementById('list'),
        { childList: true, subtree: true, attributes: true, characterData: true });
    });
    const changes = () => page.evaluate(async () => {
      await new Promise((r) => setTimeout(r, 0));
      const c = window.__changes.splice(0);
      return { added: c.reduce((n, m) => n + m.addedNodes.length, 0), removed: c.reduce((n, m) => n + m.removedNodes.length, 0),
        selected: c.filter((m) => m.attributeName === 'aria-selected').map((m) => m.target.dataset.id),
        other: c.filter((m) => m.type !== 'childList' && m.attributeName !== 'aria-selected').length };
    });
    const q = page.locator('#q');
    for (let i = 0; i < 5; i++) await q.press('ArrowDown');
    assert.deepEqual(await changes(), { added: 0, removed: 0, selected: ['1000', '999', '999', '998', '998', '997', '997', '996', '996', '995'], other: 0 },
      'moving the selection touches the row it leaves and the row it lights, nothing else');
    await q.press('End');
    assert.equal(await litId(page), '1');
    assert.ok(await inView(page), 'the last row is scrolled into view');

    // A copy adds one row at the top; the lit item stays lit.
    await changes();
    await captured(page, history(1000, 1001));
    const c = await changes();
    assert.equal(c.added, 1, 'a copy adds one row');
    assert.equal(c.removed, 1, 'and the row that fell off the end goes');
    assert.equal(await litId(page), '2', 'the lit item fell off the end: the row in its place is lit');
    await q.press('Home');
    await q.press('ArrowDown');
    await captured(page, history(1000, 1002).slice(1));
    assert.equal(await litId(page), '1000', 'a copy while the window is open keeps the lit item');

    // Reopening after a copy made while away: the newest row, lit and in view.
    await q.press('End');
    await leave(page);
    await captured(page, history(1000, 1002));
    await comeBack(page);
    assert.equal(await litId(page), '1002');
    assert.ok(await inView(page), 'the newest row is scrolled into view');
    await page.close();
  });

  test('benchmark: key press to selection drawn, query typed to rows drawn, refresh after a copy (printed, not judged)', async () => {
    const page = await open({ clip_list: history(1000) });
    await page.waitForSelector('#count:text("1000 items")');
    const figures = await page.evaluate(async (all) => {
      const q = document.getElementById('q');
      // A task after every promise answer has run, without the timers' minimum delay.
      const settled = () => new Promise((r) => { const c = new MessageChannel(); c.port1.onmessage = () => r(); c.port2.postMessage(0); });
      // Each measure ends once style and layout are done (what the next frame paints).
      const timed = async (act) => {
        const t = performance.now();
        act();
        await settled();
        void document.body.offsetHeight;
        return performance.now() - t;
      };
      // The median and the best: on a shared machine the best shows what the page costs,
      // the median what the machine let it have.
      const spread = (a) => { const s = a.slice().sort((x, y) => x - y); return [s[s.length >> 1], s[0]]; };
      const key = [];
      for (let i = 0; i < 60; i++) {
        const k = i < 30 ? 'ArrowDown' : 'ArrowUp';
        key.push(await timed(() => q.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }))));
      }
      const typed = [];
      for (const text of ['a', 'al', 'alp', 'b', 'be', '', 'item 9', '', 'alpha', '']) {
        typed.push(await timed(() => { q.value = text; q.dispatchEvent(new Event('input', { bubbles: true })); }));
      }
      const copy = [];
      for (let i = 0; i < 10; i++) {
        window.__answers.clip_list = all.slice(9 - i, 1009 - i); // newest id 1001 + i
        copy.push(await timed(() => window.__emit('clip:changed')));
      }
      return { key: spread(key), typed: spread(typed), copy: spread(copy) };
    }, history(1010, 1010));
    const ms = ([median, best]) => `${median.toFixed(1)} (best ${best.toFixed(1)})`;
    console.log(`# 1,000 rows, median ms: key press → selection drawn ${ms(figures.key)}, `
      + `query typed → rows drawn ${ms(figures.typed)}, refresh after a copy ${ms(figures.copy)}`);
    await page.close();
  });
});

describe('status line and the two-press clear', () => {
  test('the status line stays 7 s after the last message; a new message restarts the 7 s', async () => {
    const page = await open({ clip_list: ROWS }, { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    await emit(page, 'clip:refused', { reason: 'Skipped — too long' });
    assert.equal(await text(page, '#saidTxt'), 'Skipped — too long');
    await page.clock.runFor(4000);
    await emit(page, 'clip:refused', {});
    assert.equal(await text(page, '#saidTxt'), 'Skipped something.');
    await page.clock.runFor(6900);
    assert.equal(await visible(page, '#said'), true, 'the first timer no longer hides it');
    await page.clock.runFor(100);
    assert.equal(await visible(page, '#said'), false);
    await emit(page, 'clip:refused', { reason: '' });
    await emit(page, 'clip:paste-failed', '');
    assert.equal(await visible(page, '#said'), true, 'an empty reason falls back to a sentence');
    await emit(page, 'clip:paste-failed', 'Pasting was blocked by the other app.');
    assert.equal(await text(page, '#saidTxt'), 'Pasting was blocked by the other app.');
    await page.click('#saidTxt');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q', 'a click on the line keeps the caret in the field');
    await page.close();
  });

  test('"Keep it anyway": offered only when the refusal allows it; kept, or said to be gone', async () => {
    const page = await open({ clip_list: ROWS, clip_keep: { __seq: [true, false] } }, { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    const keep = page.locator('#keepAnyway');
    const refusal = { reason: 'Skipped — looked like a one-time code', canKeep: true };

    await emit(page, 'clip:refused', refusal);
    assert.equal(await text(page, '#saidTxt'), 'Skipped — looked like a one-time code');
    assert.equal(await keep.isVisible(), true);
    assert.equal(await keep.textContent(), 'Keep it anyway');
    const listed = (await calls(page, 'clip_list')).length;
    await keep.click();
    await page.waitForFunction(() => document.getElementById('said').hidden);
    assert.deepEqual((await calls(page, 'clip_keep')).map((c) => c.args), [{}]);
    assert.equal((await calls(page, 'clip_list')).length, listed + 1, 'the list is read again');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q', 'the caret stays in the field');

    // The clipboard changed before the click: the native side has nothing to keep.
    await emit(page, 'clip:refused', refusal);
    await keep.click();
    await page.waitForSelector('#saidTxt:text("That text is no longer on the clipboard.")');
    assert.equal(await keep.isVisible(), false);

    // Never offered when the refusal does not allow it, and gone with the next message.
    for (const p of [
      { reason: 'Too big to keep — 68 KB, the limit is 64 KB', canKeep: false },
      { reason: 'Skipped — the app you copied from asked not to be recorded' },
      { canKeep: 'yes' },
    ]) {
      await emit(page, 'clip:refused', refusal);
      await emit(page, 'clip:refused', p);
      assert.equal(await keep.isVisible(), false, JSON.stringify(p));
    }
    await emit(page, 'clip:refused', refusal);
    await emit(page, 'clip:paste-failed', 'Pasting was blocked by the other app.');
    assert.equal(await keep.isVisible(), false, 'another message takes the offer away');
    await emit(page, 'clip:refused', refusal);
    await page.clock.runFor(7000);
    assert.equal(await keep.isVisible(), false, 'the offer hides with the line');
    assert.equal((await calls(page, 'clip_keep')).length, 2);
    await page.close();
  });

  test('clear: two presses within 5 s clear; one press runs out; every arming has its own 5 s', async () => {
    const page = await open({ clip_list: ROWS, clip_clear: { __seq: [3, 1, 0] } }, { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    const clear = page.locator('#clear');
    const armed = () => clear.getAttribute('aria-pressed');

    await clear.click();
    assert.equal(await armed(), 'true');
    assert.equal(await clear.getAttribute('aria-label'), 'Press again to delete everything');
    assert.equal(await text(page, '#saidTxt'),
      'Press the bin again to delete everything, pinned snippets included.');
    await page.clock.runFor(4900);
    await clear.click();
    await page.waitForSelector('#saidTxt:text("Cleared — 3 items gone.")');
    assert.equal(await armed(), 'false');
    assert.equal(await clear.getAttribute('aria-label'), 'Clear everything');

    // Armed at t, cleared at t+2 s, armed again at t+3 s: still armed at t+7.9 s.
    await clear.click();
    await page.clock.runFor(2000);
    await clear.click();
    await page.waitForSelector('#saidTxt:text("Cleared — 1 item gone.")');
    await page.clock.runFor(1000);
    await clear.click();
    await page.clock.runFor(4900);
    assert.equal(await armed(), 'true', 'the earlier arming does not disarm the later one');
    await page.clock.runFor(100);
    assert.equal(await armed(), 'false', 'one press and 5 s of waiting disarms');

    // Escape in the search field disarms too (and closes the window).
    await clear.click();
    await page.locator('#q').press('Escape');
    assert.equal(await armed(), 'false');
    await clear.click();
    await clear.click();
    await page.waitForSelector('#saidTxt:text("Nothing to clear.")');
    assert.equal((await calls(page, 'clip_clear')).length, 3);
    assert.equal((await calls(page, 'clip_close')).length, 1);
    await page.close();
  });

  test('leaving the window disarms the bin and takes its message away; other messages stay', async () => {
    const page = await open({ clip_list: ROWS, clip_clear: 4 });
    await page.waitForSelector('#list [role=option]');
    const clear = page.locator('#clear');
    await clear.click();
    assert.equal(await clear.getAttribute('aria-pressed'), 'true');
    await leave(page);
    await comeBack(page);
    assert.equal(await clear.getAttribute('aria-pressed'), 'false');
    assert.equal(await visible(page, '#said'), false, 'the request for a second press is gone');
    await clear.click();
    assert.equal((await calls(page, 'clip_clear')).length, 0, 'one press after coming back does not clear');
    await clear.click();
    await page.waitForSelector('#saidTxt:text("Cleared — 4 items gone.")');
    await leave(page);
    assert.equal(await visible(page, '#said'), true, 'a leave hides only the bin\'s own message');
    await page.close();
  });

  test('pause: sends the opposite state, repaints from the state answer, says so', async () => {
    const page = await open({ clip_pause: true });
    await page.waitForSelector('.empty');
    await setAnswer(page, 'clip_state', { paused: true });
    await page.locator('#pause').click();
    await page.waitForSelector('#saidTxt:text("Capture paused. Nothing is being kept until you press it again.")');
    assert.deepEqual((await calls(page, 'clip_pause')).map((c) => c.args), [{ on: true }]);
    assert.equal(await page.locator('#pause').getAttribute('aria-pressed'), 'true');
    assert.equal(await page.locator('#pause').getAttribute('aria-label'), 'Resume capture');
    assert.equal(await page.locator('#pause').getAttribute('title'), 'Resume capture');
    assert.equal(await text(page, '#state'), 'Paused');
    assert.equal(await page.locator('#foot').getAttribute('class'), 'bar foot paused');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q', 'the caret stays in the search field');
    await shot(page, 'main-paused');
    await setAnswer(page, 'clip_state', { kept: 0 });
    await page.locator('#pause').click();
    await page.waitForSelector('#saidTxt:text("Watching again.")');
    assert.deepEqual((await calls(page, 'clip_pause')).map((c) => c.args), [{ on: true }, { on: false }]);
    assert.equal(await text(page, '#state'), 'Watching');
    await page.close();
  });

  test('clip:changed re-reads the list and the state', async () => {
    const page = await open({ clip_list: [] });
    await page.waitForSelector('.empty');
    await setAnswer(page, 'clip_list', ROWS.slice(0, 1));
    await page.evaluate(() => { window.__calls.length = 0; });
    await emit(page, 'clip:changed', null);
    await page.waitForSelector('#list [role=option]');
    assert.deepEqual((await calls(page)).map((c) => c.cmd).sort(), ['clip_list', 'clip_state']);
    await page.close();
  });
});

describe('what lasts: a failing save and the last skipped copy', () => {
  const PROBLEM = "Your history can't be saved — the disk is full. New copies are kept until Larkspan quits.";
  const CARD = { reason: 'Skipped — looked like a card number', canKeep: true };

  test('the problem line shows above the list from the state, and goes once a save works', async () => {
    const page = await open({ clip_list: ROWS, clip_state: { ...DEFAULT_STATE, problem: PROBLEM } }, { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    assert.equal(await visible(page, '#problem'), true, 'shown on open, with no event');
    assert.equal(await text(page, '#problem'), PROBLEM);
    const [line, list] = await Promise.all([page.locator('#problem').boundingBox(), page.locator('#list').boundingBox()]);
    assert.ok(line.y + line.height <= list.y, 'above the list');
    await page.clock.runFor(60000);
    assert.equal(await visible(page, '#problem'), true, 'it does not time out');
    await setAnswer(page, 'clip_state', { ...DEFAULT_STATE, problem: null });
    await emit(page, 'clip:changed', null);
    await page.waitForFunction(() => document.getElementById('problem').hidden);
    for (const odd of [{}, { problem: 3 }, { problem: '' }]) {
      await setAnswer(page, 'clip_state', { ...DEFAULT_STATE, ...odd });
      await emit(page, 'clip:changed', null);
      await page.waitForFunction(() => document.getElementById('problem').hidden);
    }
    await page.close();
  });

  test('the last skipped copy is on the status line when the window opens late, until the clipboard changes', async () => {
    const page = await open({ clip_list: ROWS, clip_state: { ...DEFAULT_STATE, skipped: CARD }, clip_keep: true },
      { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    await page.waitForSelector('#said:not([hidden])');
    assert.equal(await text(page, '#saidTxt'), CARD.reason);
    assert.equal(await visible(page, '#keepAnyway'), true);
    await page.clock.runFor(30000);
    assert.equal(await visible(page, '#said'), true, 'not 7 s: as long as the native side has it');

    // Another message takes the line for its 7 s; the skipped copy comes back after.
    await emit(page, 'clip:paste-failed', 'Pasting was blocked by the other app.');
    assert.equal(await text(page, '#saidTxt'), 'Pasting was blocked by the other app.');
    assert.equal(await visible(page, '#keepAnyway'), false);
    await page.clock.runFor(7000);
    assert.equal(await text(page, '#saidTxt'), CARD.reason);
    assert.equal(await visible(page, '#keepAnyway'), true);

    // A refusal that cannot be kept replaces it, without the offer.
    const big = { reason: 'Too big to keep — 68 KB, the limit is 64 KB', canKeep: false };
    await setAnswer(page, 'clip_state', { ...DEFAULT_STATE, skipped: big });
    await emit(page, 'clip:refused', big);
    await page.clock.runFor(7000);
    assert.equal(await text(page, '#saidTxt'), big.reason);
    assert.equal(await visible(page, '#keepAnyway'), false);

    // The clipboard changed: nothing is left to show.
    await setAnswer(page, 'clip_state', { ...DEFAULT_STATE, skipped: null });
    await emit(page, 'clip:changed', null);
    await page.waitForFunction(() => document.getElementById('said').hidden);

    // Kept anyway from the lasting line: it goes with the answer.
    await setAnswer(page, 'clip_state', { ...DEFAULT_STATE, skipped: CARD });
    await emit(page, 'clip:changed', null);
    await page.waitForSelector('#keepAnyway:not([hidden])');
    await setAnswer(page, 'clip_state', { ...DEFAULT_STATE, skipped: null });
    await page.click('#keepAnyway');
    await page.waitForFunction(() => document.getElementById('said').hidden);
    assert.equal((await calls(page, 'clip_keep')).length, 1);
    await page.close();
  });

  test('both at once, as the picture shows them', async () => {
    const page = await open({ clip_list: ROWS, clip_state: { ...DEFAULT_STATE, problem: PROBLEM, skipped: CARD } });
    await page.waitForSelector('#list [role=option]');
    await page.waitForSelector('#said:not([hidden])');
    assert.equal(await visible(page, '#problem'), true);
    await shot(page, 'problem-and-skipped');
    assert.deepEqual(await violations(page), []);
    await page.close();
  });
});

describe('window controls', () => {
  test('Escape in full screen leaves full screen only; the next Escape hides the window', async () => {
    const page = await open({ clip_win_full: { __seq: [{ max: false, full: true }, { max: false, full: false }] } });
    await page.waitForSelector('.empty');
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.body.classList.contains('full'));
    assert.equal(await page.locator('#wFull').getAttribute('aria-label'), 'Leave full screen (F11 or Esc)');
    assert.equal(await page.locator('#wFull').getAttribute('title'), 'Leave full screen (F11 or Esc)');
    assert.equal(await visible(page, '#wMin'), false, 'no minimise in full screen');
    assert.ok(await page.evaluate(() => document.body.classList.contains('big')));
    await page.locator('#q').press('Escape');
    await page.waitForFunction(() => !document.body.classList.contains('full'));
    assert.equal((await calls(page, 'clip_close')).length, 0);
    assert.equal((await calls(page, 'clip_win_full')).length, 2);
    await page.locator('#q').press('Escape');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_close'));
    await page.close();
  });

  test('the bar follows the window state the window reports, also after a stale answer', async () => {
    // The window manager applies full screen after the command has answered.
    const page = await open({ clip_win_full: { max: false, full: false } });
    await page.waitForSelector('.empty');
    await page.locator('#wFull').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_win_full'));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));  // the stale answer is in
    await emit(page, 'clip:window', { max: false, full: true });
    await page.waitForFunction(() => document.body.classList.contains('full'));
    assert.equal(await page.locator('#wFull').getAttribute('aria-label'), 'Leave full screen (F11 or Esc)');
    await page.locator('#q').press('Escape');
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'clip_win_full').length === 2);
    assert.equal((await calls(page, 'clip_close')).length, 0, 'Escape left full screen instead of hiding');
    // Left by the window manager's own key: the bar is the normal one again.
    await emit(page, 'clip:window', { max: false, full: false });
    await page.waitForFunction(() => !document.body.classList.contains('full'));
    assert.equal(await page.locator('#wFull').getAttribute('aria-label'), 'Full screen (F11)');
    assert.equal(await visible(page, '#wMin'), true);
    await page.close();
  });

  test('an answer that reaches the page after the window reported a newer state is not painted', async () => {
    const page = await open({ clip_win_full: { __hold: true }, clip_win_state: { __hold: true } });
    await page.waitForSelector('.empty');
    await page.evaluate(() => window.__release('clip_win_state', { max: false, full: false }));
    await page.locator('#wFull').click();
    await page.waitForFunction(() => window.__held().includes('clip_win_full'));
    await emit(page, 'clip:window', { max: false, full: true });
    await page.evaluate(() => window.__release('clip_win_full', { max: false, full: false }));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));  // the late answer is in
    assert.ok(await page.evaluate(() => document.body.classList.contains('full')), 'the report holds');
    assert.equal(await visible(page, '#wMin'), false);
    await page.close();
  });

  test('maximise by button and by double-click on the bar; null answers are ignored', async () => {
    const page = await open({ clip_win_max: { __seq: [{ max: true, full: false }, null] } });
    await page.waitForSelector('.empty');
    await page.locator('#wMax').click();
    await page.waitForFunction(() => document.body.classList.contains('big'));
    assert.equal(await page.locator('#wMax').getAttribute('aria-label'), 'Restore');
    assert.equal(await page.locator('#wMax').getAttribute('title'), 'Restore (double-click the bar)');
    await page.locator('#top .title').dblclick();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'clip_win_max').length === 2);
    assert.equal(await page.locator('#wMax').getAttribute('aria-label'), 'Restore', 'null leaves the state');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q', 'a press on the bar of a maximised window keeps the caret');
    await page.locator('#pause').dblclick();
    assert.equal((await calls(page, 'clip_win_max')).length, 2, 'a double-click on a control does not maximise');
    await page.locator('#wMin').click();
    await page.locator('#wClose').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_close'));
    assert.equal((await calls(page, 'clip_win_min')).length, 1);
    await page.close();
  });

  test('moving by the title bar: position on the press, system move once the pointer moves; the page moves the window itself if moves keep coming', async () => {
    const page = await open({ clip_win_pos: { x: 100, y: 200, scale: 1.5 }, clip_drag: true });
    await page.waitForSelector('.empty');
    const box = await page.locator('#top .title').boundingBox();
    // A click alone starts no system move: a window manager that gets it after the release
    // would carry the window along with the pointer.
    await page.mouse.click(box.x + 2, box.y + 2);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_win_pos'));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal((await calls(page, 'clip_drag')).length, 0, 'a click starts no move');

    await page.evaluate(() => { window.__calls.length = 0; });
    await page.mouse.down();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_win_pos'));
    await page.mouse.move(box.x + 3, box.y + 3); // under 3 pixels: not yet
    await page.waitForTimeout(50);
    assert.equal((await calls(page, 'clip_drag')).length, 0);
    assert.equal((await calls(page, 'clip_win_move')).length, 0);
    await page.mouse.move(box.x + 12, box.y + 22);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_win_move'));
    const order = (await calls(page)).map((c) => c.cmd).filter((c) => ['clip_win_pos', 'clip_drag', 'clip_win_move'].includes(c));
    assert.deepEqual(order.slice(0, 3), ['clip_win_pos', 'clip_drag', 'clip_win_move']);
    assert.equal((await calls(page, 'clip_drag')).length, 1, 'one system move per press');
    const moves = (await calls(page, 'clip_win_move')).map((c) => c.args);
    assert.deepEqual(moves[moves.length - 1], { x: 115, y: 230 });
    await page.mouse.up();
    await page.mouse.move(box.x + 40, box.y + 40);
    await page.waitForTimeout(50);
    assert.deepEqual((await calls(page, 'clip_win_move')).map((c) => c.args), moves, 'release ends the move');

    // A press on a button or the search field never starts a move.
    await page.evaluate(() => { window.__calls.length = 0; });
    await page.locator('#gear').click();
    await page.locator('#gear').click();
    assert.equal((await calls(page, 'clip_drag')).length, 0);

    // Nor does a drag on the status line: only the title bar moves the window.
    const foot = await page.locator('#foot').boundingBox();
    await page.mouse.move(foot.x + foot.width / 2, foot.y + foot.height / 2);
    await page.mouse.down();
    await page.mouse.move(foot.x + foot.width / 2 + 40, foot.y + foot.height / 2 - 30, { steps: 4 });
    await page.mouse.up();
    await page.waitForTimeout(50);
    const moved = (await calls(page)).filter((c) => ['clip_win_pos', 'clip_drag', 'clip_win_move'].includes(c.cmd));
    assert.deepEqual(moved, [], 'the status line moves nothing');
    await page.close();
  });
});

describe('settings panel', () => {
  const openPanel = async (page) => {
    await page.locator('#gear').click();
    await page.waitForSelector('#qpMode .chip');
  };
  const chipState = (page) => page.evaluate(() => Object.fromEntries(Array.from(document.querySelectorAll('#set .chips')).map((box) => [
    box.id, Array.from(box.querySelectorAll('.chip')).map((c) => (c.getAttribute('aria-pressed') === 'true' ? '*' : '') + c.textContent)])));

  test('opening paints the view; every chip sends one patch; closing returns to the search field', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#list [role=option]');
    await openPanel(page);
    assert.ok(await page.evaluate(() => document.body.classList.contains('setting')));
    assert.equal(await page.locator('#gear').getAttribute('aria-expanded'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'setDone');
    assert.equal(await visible(page, '#q'), false);
    assert.equal(await visible(page, '#list'), false);
    assert.deepEqual(await chipState(page), {
      qpMode: ['*Hold Ctrl+V', 'Ctrl+Shift+V', 'Off'],
      qpPick: ['It stays open', '*Let go of Ctrl to paste'],
      qpHold: ['Short', '*Normal', 'Long'],
      qpClose: ['*Click outside', 'Double-click', 'Right-click'],
      qpCount: ['3', '*5', '8'],
      hkPresets: ['*Ctrl + Shift + V', 'Alt + V', 'Ctrl + Alt + V', 'Ctrl + Shift + Space'],
      winAt: ['*Where I left it', 'In the centre', 'By the mouse'],
      keep: ['1 day', '*7 days', '30 days'],
    });
    assert.equal(await text(page, '#hkNow'), 'Ctrl + Shift + V');
    assert.equal(await text(page, '#qpSay'),
      'Tap Ctrl+V to paste as usual. Hold it a moment for a small bubble of recent items at the text cursor. Keep Ctrl down, tap V or the arrows to move, let go of Ctrl to paste.');
    assert.equal(await text(page, '#asTitle'), 'Start with Windows');
    assert.equal(await text(page, '#verNote'), 'Checks only when you press it: one request for a public file on example.com, nothing else sent.');
    assert.equal(await visible(page, '#apAllow'), false);
    assert.equal(await visible(page, '#qpNo'), false);
    assert.equal(await visible(page, '#qpWhere'), false, 'no note where the system needs none');
    await shot(page, 'main-settings');
    await page.setViewportSize({ width: 420, height: 1300 });
    await shot(page, 'main-settings-whole');
    await page.setViewportSize({ width: 420, height: 540 });

    await setAnswer(page, 'settings_set', settingsView({ settings: { quick: 'chord', quick_pick: 'click', hotkey: 'CmdOrCtrl+Alt+V', keep_days: 30 } }));
    await page.evaluate(() => { window.__calls.length = 0; });
    await page.locator('#qpMode .chip', { hasText: 'Ctrl+Shift+V' }).click();
    await page.waitForFunction(() => document.getElementById('hkNow').textContent === 'Ctrl + Alt + V');
    const after = await chipState(page);
    assert.deepEqual(after.qpMode, ['Hold Ctrl+V', '*Ctrl+Shift+V', 'Off']);
    assert.deepEqual(after.qpPick, ['*It stays open', 'Let go of Ctrl to paste'], '"click" shows as sticky');
    assert.deepEqual(after.hkPresets, ['Ctrl + Shift + V', 'Alt + V', '*Ctrl + Alt + V', 'Ctrl + Shift + Space']);
    assert.equal(await visible(page, '#qpHoldWrap'), false, 'hold time only for hold');
    assert.equal(await text(page, '#qpSay'),
      'Ctrl+V pastes as usual; Ctrl+Shift+V opens a small bubble of recent items at the text cursor. It stays open: choose with the arrows, the wheel or the mouse, paste with Enter, a click, 1–9 or Ctrl+V again.');
    assert.deepEqual((await calls(page)).map((c) => c.cmd).slice(0, 2), ['settings_set', 'clip_state']);
    assert.deepEqual((await calls(page, 'settings_set'))[0].args, { patch: { quick: 'chord' } });

    const sends = [['#qpCount .chip >> nth=2', { quick_count: 8 }], ['#winAt .chip >> nth=2', { window_at: 'mouse' }],
      ['#keep .chip >> nth=0', { keep_days: 1 }], ['#hkPresets .chip >> nth=1', { hotkey: 'Alt+V' }],
      ['#qpClose .chip >> nth=1', { quick_close: 'double' }], ['#qpPick .chip >> nth=1', { quick_pick: 'release' }]];
    for (const [sel] of sends) await page.locator(sel).click();
    await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'settings_set').length === n, sends.length + 1);
    assert.deepEqual((await calls(page, 'settings_set')).slice(1).map((c) => c.args.patch), sends.map(([, p]) => p));

    // The last chip press repainted the chips: the focus fell back to the page, and Escape
    // still closes the panel.
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    await page.keyboard.press('Escape');
    assert.ok(await page.evaluate(() => !document.body.classList.contains('setting')));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    assert.equal(await page.locator('#gear').getAttribute('aria-expanded'), 'false');
    await page.close();
  });

  test('quick off, quick paste unavailable, autostart unknown, Linux words', async () => {
    const note = 'Quick paste works in every X11 application; in a Wayland session, in X11 applications only.';
    const page = await open({ settings_get: settingsView({ settings: { quick: 'off', hotkey: 'Super+Alt+K' }, autostart: true, quickNote: note }) },
      { platform: 'linux' });
    await openPanel(page);
    assert.equal(await text(page, '#qpWhere'), note, 'the native side says where quick paste works');
    assert.equal(await text(page, '#qpSay'),
      'Off: Ctrl+V is untouched and there is no bubble. The full list still opens with its shortcut.');
    assert.equal(await visible(page, '#qpMore'), false);
    assert.equal(await text(page, '#asTitle'), 'Start when you sign in');
    assert.equal(await text(page, '#hkNow'), 'Super + Alt + K');
    assert.equal(await visible(page, '#hkWhere'), false, 'no word on where the shortcut works when it works everywhere');
    assert.equal(await page.locator('#as').isChecked(), true);
    await page.locator('#setDone').click();

    const where = 'In this Wayland session the shortcut works only while an X11 app has the focus. To open the window ' +
      'from any app, add a shortcut in your desktop’s keyboard settings that runs the command larkspan.';
    await setAnswer(page, 'settings_get', settingsView({ quickAvailable: false, autostart: null, shortcutHint: where }));
    await page.locator('#gear').click();
    await page.waitForSelector('#qpNo', { state: 'visible' });
    assert.equal(await visible(page, '#qpWrap'), false);
    assert.equal(await text(page, '#qpNo'),
      'Quick paste (hold Ctrl+V for a bubble where you type) is on Windows first — coming to this system next.');
    assert.equal(await visible(page, '#asWrap'), false);
    assert.equal(await text(page, '#hkWhere'), where);
    await page.close();
  });

  test('"Find the text cursor in every application": offered only where the native side can, ticked and unticked', async () => {
    const page = await open({ settings_get: settingsView() });
    await openPanel(page);
    assert.equal(await visible(page, '#ceWrap'), false, 'hidden where the system has no such switch');
    await page.locator('#setDone').click();

    await setAnswer(page, 'settings_get', settingsView({ caretEverywhere: true }));
    await setAnswer(page, 'settings_set', settingsView({ caretEverywhere: true, settings: { caret_everywhere: true } }));
    await openPanel(page);
    assert.equal(await visible(page, '#ceWrap'), true);
    assert.equal(await page.locator('#ce').isChecked(), false, 'off by default');
    assert.match((await text(page, '#ceWrap')).replace(/\s+/g, ' ').trim(),
      /^Find the text cursor in every application Switches accessibility on for the whole desktop/);
    await page.evaluate(() => { window.__calls.length = 0; });
    await page.locator('#ceWrap .track').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'settings_set'));
    assert.deepEqual((await calls(page, 'settings_set')).map((c) => c.args), [{ patch: { caret_everywhere: true } }]);
    assert.equal(await page.locator('#ce').isChecked(), true);

    await setAnswer(page, 'settings_set', settingsView({ caretEverywhere: true }));
    await page.locator('#ceWrap .track').click();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'settings_set').length === 2);
    assert.deepEqual((await calls(page, 'settings_set'))[1].args, { patch: { caret_everywhere: false } });
    assert.equal(await page.locator('#ce').isChecked(), false);
    await page.close();
  });

  test('a refused change shows its sentence under its group and leaves every chip as it was', async () => {
    const page = await open({ settings_set: { __reject: 'Show 3, 5 or 8 items.' } });
    await openPanel(page);
    const before = await chipState(page);
    await page.locator('#qpCount .chip').nth(0).click();
    await page.waitForSelector('#qpMsg:text("Show 3, 5 or 8 items.")');
    assert.deepEqual(await chipState(page), before);
    assert.equal(await text(page, '#hkMsg'), '');
    await setAnswer(page, 'settings_set', { __reject: { message: 'Keep for 1, 7 or 30 days.' } });
    await page.locator('#keep .chip').nth(2).click();
    await page.waitForSelector('#hkMsg:text("Keep for 1, 7 or 30 days.")');
    assert.equal(await text(page, '#qpMsg'), '', 'every message line is emptied before a change');
    await setAnswer(page, 'settings_set', { __reject: 42 });
    await page.locator('#ap').focus();
    await page.keyboard.press('Space');
    await page.waitForSelector('#apMsg:text("That did not save.")');
    assert.equal(await page.locator('#ap').isChecked(), false, 'the paste switch is not turned back');
    assert.deepEqual(await chipState(page), before);
    await page.close();
  });

  test('start switch: success paints the answer, failure turns it back and says why', async () => {
    const page = await open({ autostart_set: { __seq: [settingsView({ autostart: true }), { __reject: 'Windows did not accept that change.' }] } });
    await openPanel(page);
    await page.locator('#as').focus();
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'autostart_set'));
    assert.equal(await page.locator('#as').isChecked(), true);
    await page.keyboard.press('Space');
    await page.waitForSelector('#apMsg:text("Windows did not accept that change.")');
    assert.equal(await page.locator('#as').isChecked(), true, 'turned back on after the refusal');
    assert.deepEqual((await calls(page, 'autostart_set')).map((c) => c.args), [{ on: true }, { on: false }]);
    await page.close();
  });

  test('texts of the running program: its version, Ctrl+V where there is no ⌘, the close button without a tray', async () => {
    for (const [platform, state, paste, close] of [
      ['linux', { tray: false, hotkey: 'CmdOrCtrl+Alt+V' }, 'Ctrl+V', ['Close — open it again with Ctrl + Alt + V', 'Close (open it again with Ctrl + Alt + V)']],
      ['windows', { tray: true }, 'Ctrl+V', ['Close — keeps running in the tray', 'Close (keeps running in the tray)']],
      ['mac', {}, '⌘+V', ['Close — keeps running in the tray', 'Close (keeps running in the tray)']],
    ]) {
      const page = await open({ clip_state: { paused: false, version: '0.2.0', ...state } }, { platform });
      await openPanel(page);
      await page.waitForSelector('#ver:text("This is version 0.2.0, the version you have.")');
      assert.equal(await text(page, '#apNote'),
        `Choosing an item puts it on the clipboard and presses paste once in the app you were in. Off: you press ${paste} yourself.`, platform);
      assert.deepEqual([await page.locator('#wClose').getAttribute('aria-label'), await page.locator('#wClose').getAttribute('title')], close, platform);
      await page.close();
    }
  });

  test('the recorder: spells combinations, refuses keys it cannot name, Escape only empties it', async () => {
    const page = await open({ settings_set: { __reject: "That's paste in other apps — pick another." } });
    await openPanel(page);
    const rec = page.locator('#hkRec');
    await rec.click();
    await page.evaluate(() => { window.__calls.length = 0; });
    await rec.press('Control+Shift+ArrowRight');
    assert.equal(await text(page, '#hkMsg'), 'That key can’t be used in a shortcut.');
    await rec.press('Shift');
    await rec.press('Control');
    assert.deepEqual(await calls(page), [], 'nothing sent for a refused key or a lone modifier');

    await rec.press('Control+v');
    await page.waitForSelector("#hkMsg:text(\"That's paste in other apps — pick another.\")");
    assert.equal(await rec.inputValue(), 'Ctrl + V');
    const cases = [['Control+Alt+Shift+k', 'Ctrl+Alt+Shift+K'], ['Meta+Digit5', 'Super+5'], ['Alt+F12', 'Alt+F12'],
      ['Control+Backquote', 'Ctrl+Backquote'], ['Control+Alt+Insert', 'Ctrl+Alt+Insert'], ['Control+Space', 'Ctrl+Space']];
    for (const [keys] of cases) await rec.press(keys);
    await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'settings_set').length === n, cases.length + 1);
    assert.deepEqual((await calls(page, 'settings_set')).map((c) => c.args.patch.hotkey), ['Ctrl+V', ...cases.map(([, s]) => s)]);

    await rec.press('Escape');
    assert.equal(await rec.inputValue(), '');
    assert.ok(await page.evaluate(() => document.body.classList.contains('setting')), 'Escape in the recorder keeps the panel');
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'hkRec');
    await page.close();
  });

  test('update check: checking, newer, up to date, failure', async () => {
    const page = await open({ update_check: { __seq: [{ __hold: true }, { current: '0.2.0', latest: '0.2.0', newer: false }, { __reject: '' }] }, update_open: true });
    await openPanel(page);
    const go = page.locator('#verGo');
    await go.click();
    assert.equal(await text(page, '#ver'), 'Checking…');
    assert.equal(await go.isDisabled(), true);
    await page.evaluate(() => window.__release('update_check', { current: '0.2.0', latest: '0.3.1', newer: true }));
    await page.waitForSelector('#ver:text("Version 0.3.1 is out (you have 0.2.0).")');
    assert.equal(await go.isDisabled(), false);
    await page.locator('#verGet').click();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'update_open'));
    await go.click();
    await page.waitForSelector('#ver:text("Up to date · 0.2.0.")');
    assert.equal(await visible(page, '#verGet'), false);
    await go.click();
    await page.waitForSelector('#ver:text("Couldn’t check just now.")');
    await page.close();
  });
});

describe('second round of daily use', () => {
  const MULTI = [
    { id: 41, preview: 'The quick brown fox jumps over the lazy dog', at: NOW, kind: 'Captured', content: 'text', colors: [], lines: 1 },
    { id: 40, preview: 'Café au lait — CAFE crème', at: NOW, kind: 'Pinned', content: 'text', colors: [], lines: 1 },
    { id: 39, preview: 'first line second line third line', at: NOW, kind: 'Captured', content: 'text', colors: [], lines: 3 },
    { id: 38, preview: 'x'.repeat(67) + '…', at: NOW, kind: 'Captured', content: 'text', colors: [], lines: 1 },
    { id: 37, preview: 'short', at: NOW, kind: 'Captured', content: 'text', colors: [], lines: 1 },
  ];
  const hits = (page, id) => page.evaluate((i) => Array.from(
    document.querySelectorAll(`#list [data-id="${i}"] .pv mark`)).map((m) => m.textContent), id);

  test('Escape hides the window from a focused header button; a held Enter never clears', async () => {
    const page = await open({ clip_list: ROWS, clip_clear: 4 });
    await page.waitForSelector('#list [role=option]');
    await page.locator('#pause').focus();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_close'));

    // Enter on the focused bin arms it, as a button press does; held down, its repeats
    // press nothing more, so nothing is cleared.
    await page.locator('#clear').focus();
    await page.keyboard.down('Enter');
    await page.keyboard.down('Enter');
    await page.keyboard.down('Enter');
    await page.keyboard.up('Enter');
    assert.equal(await page.locator('#clear').getAttribute('aria-pressed'), 'true');
    assert.equal((await calls(page, 'clip_clear')).length, 0);
    // Escape from the bin takes the arming back as well as hiding.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#clear').getAttribute('aria-pressed'), 'false');
    assert.equal((await calls(page, 'clip_close')).length, 2);

    // Typing or an arrow key on a header button goes to the search field.
    await page.locator('#gear').focus();
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    assert.equal(await litId(page), '30');
    await page.locator('#pause').focus();
    await page.keyboard.type('ex');
    assert.equal(await page.locator('#q').inputValue(), 'ex');
    await page.close();
  });

  test('the pause button says "Resume capture" and shows another icon while paused, also when the tray paused', async () => {
    const page = await open({});
    await page.waitForSelector('.empty');
    const icon = () => page.locator('#pause path').getAttribute('d');
    const running = await icon();
    await setAnswer(page, 'clip_state', { paused: true });
    await emit(page, 'clip:changed', null);
    await page.waitForFunction(() => document.getElementById('pause').title === 'Resume capture');
    assert.equal(await page.locator('#pause').getAttribute('aria-label'), 'Resume capture');
    assert.notEqual(await icon(), running);
    await setAnswer(page, 'clip_state', { paused: false });
    await emit(page, 'clip:changed', null);
    await page.waitForFunction(() => document.getElementById('pause').title === 'Pause capture');
    assert.equal(await icon(), running);
    await page.close();
  });

  test('a copy made while away empties the old search and lights the newest row; nothing new keeps it', async () => {
    const page = await open({ clip_list: ROWS, clip_state: { ...DEFAULT_STATE_NEWEST, newest: 31 } });
    await page.waitForSelector('#list [role=option]');
    const q = page.locator('#q');
    await q.fill('e');
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 3);
    await q.press('ArrowDown');

    // Away and back, nothing copied: the query and the lit row stay.
    await leave(page);
    await comeBack(page);
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'clip_state').length >= 2);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.equal(await q.inputValue(), 'e');
    assert.equal(await litId(page), '29');

    // Away, a copy elsewhere, back: the search is empty and the newest row lit, so the
    // shortcut and Enter paste what was just copied.
    await leave(page);
    const newest = [{ id: 32, preview: 'just copied', at: NOW, kind: 'Captured', content: 'text', colors: [] }, ...ROWS];
    await setAnswer(page, 'clip_state', { ...DEFAULT_STATE_NEWEST, newest: 32 });
    await captured(page, newest);
    await comeBack(page);
    await page.waitForFunction(() => document.getElementById('q').value === '');
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 5);
    assert.equal(await litId(page), '32');
    await q.press('Enter');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'clip_paste'));
    assert.deepEqual((await calls(page, 'clip_paste')).map((c) => c.args), [{ id: 32 }]);
    await page.close();
  });

  test('Ctrl+Backspace deletes a word while the box holds text; removals offer Undo for 10 s, Ctrl+Z too', async () => {
    const page = await open({ clip_list: ROWS, clip_remove: true, clip_undo: 1, clip_clear: 4 }, { clock: NOW });
    await page.waitForSelector('#list [role=option]');
    const q = page.locator('#q');
    await q.fill('quarterly notes');
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 0
      || document.querySelector('#list [aria-selected=true]'));
    await q.press('Control+Backspace');
    assert.equal(await q.inputValue(), 'quarterly ');
    assert.equal((await calls(page, 'clip_remove')).length, 0, 'text in the box: nothing removed');
    await q.fill('');
    await page.waitForFunction(() => document.querySelectorAll('#list [role=option]').length === 4);

    // Ctrl+Backspace in the empty box removes; the status line offers Undo.
    await q.press('Control+Backspace');
    await page.waitForSelector('#undo:not([hidden])');
    assert.equal(await text(page, '#saidTxt'), 'Removed “https://example.com/a”.');
    assert.equal(await text(page, '#undo'), 'Undo');
    await q.press('Control+z');
    await page.waitForSelector('#saidTxt:text("Back — 1 item restored.")');
    assert.equal((await calls(page, 'clip_undo')).length, 1);
    assert.equal(await visible(page, '#undo'), false);

    // Ctrl+Delete removes whatever the box holds; the offer lasts 10 s, the line with it.
    await q.fill('a');
    await page.waitForFunction(() => document.querySelector('#list [aria-selected=true]'));
    await q.press('Control+Delete');
    await page.waitForSelector('#undo:not([hidden])');
    await page.clock.runFor(9900);
    assert.equal(await visible(page, '#said'), true);
    await page.locator('#undo').click();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'clip_undo').length === 2);
    await q.press('Control+Delete');
    await page.waitForSelector('#undo:not([hidden])');
    await page.clock.runFor(10000);
    assert.equal(await visible(page, '#undo'), false);
    assert.equal(await visible(page, '#said'), false);
    await q.press('Control+z');
    assert.equal((await calls(page, 'clip_undo')).length, 2, 'no undo once the offer ran out');
    assert.equal((await calls(page, 'clip_remove')).length, 3);

    // A clear offers it too.
    await page.locator('#clear').click();
    await page.locator('#clear').click();
    await page.waitForSelector('#saidTxt:text("Cleared — 4 items gone.")');
    assert.equal(await visible(page, '#undo'), true);
    await setAnswer(page, 'clip_undo', 0);
    await page.locator('#undo').click();
    await page.waitForSelector('#saidTxt:text("That can no longer be undone.")');
    await page.close();
  });

  test('what the search found is lit in the previews: the query, its words in any order, accents ignored', async () => {
    const page = await open({ clip_list: { __all: MULTI } });
    await page.waitForSelector('#list [role=option]');
    assert.deepEqual(await hits(page, 41), [], 'nothing lit without a query');
    const q = page.locator('#q');
    await q.fill('lazy QUICK');
    await page.waitForFunction(() => document.querySelector('#list [data-id="41"] .pv mark'));
    assert.deepEqual(await hits(page, 41), ['quick', 'lazy']);
    await q.fill('cafe');
    await page.waitForFunction(() => document.querySelector('#list [data-id="40"] .pv mark'));
    assert.deepEqual(await hits(page, 40), ['Café', 'CAFE']);
    await q.fill('fox jumps');
    await page.waitForFunction(() => document.querySelectorAll('#list [data-id="41"] .pv mark').length === 1);
    assert.deepEqual(await hits(page, 41), ['fox jumps']);
    // Rows stay in the order the native side answers; texts stay text.
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#list [role=option]'))
      .sort((a, b) => a.style.top.localeCompare(b.style.top, undefined, { numeric: true }))
      .map((b) => b.dataset.id)), ['41', '40', '39', '38', '37']);
    assert.deepEqual(await violations(page), []);
    await page.close();
  });

  test('the preview area shows the lit item\'s whole text for rows that cannot; multi-line rows say their lines', async () => {
    const long = 'first line\nsecond line\nthird line';
    const page = await open({
      clip_list: { __all: MULTI },
      clip_peek: { __seq: [{ text: long, lines: 3, cut: false }, { text: 'x'.repeat(5000), lines: 1, cut: true }] },
    });
    await page.waitForSelector('#list [role=option]');
    assert.equal(await visible(page, '#peek'), false, 'a one-line row shows all of itself');
    assert.equal(await text(page, '#list [data-id="39"] .lines'), '3 lines');
    assert.equal(await page.locator('#list [data-id="41"] .lines').count(), 0);
    const q = page.locator('#q');
    await q.press('ArrowDown');
    await q.press('ArrowDown');
    await page.waitForSelector('#peek:not([hidden])');
    assert.equal(await text(page, '#peekTxt'), long);
    assert.equal(await text(page, '#peekHead'), '3 lines');
    assert.deepEqual((await calls(page, 'clip_peek')).map((c) => c.args), [{ id: 39 }]);
    await q.press('ArrowDown');
    await page.waitForFunction(() => document.getElementById('peekHead').textContent.includes('start'));
    assert.equal(await text(page, '#peekHead'), 'The whole text · the start is shown');
    const box = await page.evaluate(() => {
      const t = document.getElementById('peekTxt');
      return { scrolls: t.scrollHeight > t.clientHeight, listH: document.getElementById('list').clientHeight };
    });
    assert.ok(box.scrolls, 'a long text scrolls inside the area');
    assert.ok(box.listH > 100, 'the list keeps its room');
    // Back to an item already seen: no second request. A one-line item hides the area.
    await q.press('ArrowUp');
    await page.waitForFunction(() => document.getElementById('peekTxt').textContent.startsWith('first'));
    assert.equal((await calls(page, 'clip_peek')).length, 2);
    await q.press('End');
    await page.waitForSelector('#peek', { state: 'hidden' });
    await page.close();
  });

  test('Page Up/Down move by a page, Ctrl+Home/End to the ends; the row\'s remove button; tooltips name the keys', async () => {
    const many = Array.from({ length: 60 }, (_, i) => ({
      id: 100 - i, preview: 'item ' + i, at: NOW, kind: i === 3 ? 'Pinned' : 'Captured', content: 'text', colors: [], lines: 1,
    }));
    const page = await open({ clip_list: many, clip_remove: true });
    await page.waitForSelector('#list [role=option]');
    const q = page.locator('#q');
    const page1 = await page.evaluate(() => Math.floor(document.getElementById('list').clientHeight / 37) - 1);
    assert.ok(page1 >= 3);
    await q.press('PageDown');
    assert.equal(await litId(page), String(100 - page1));
    await q.press('PageDown');
    assert.equal(await litId(page), String(100 - 2 * page1));
    await q.press('PageUp');
    assert.equal(await litId(page), String(100 - page1));
    await q.press('Control+End');
    assert.equal(await litId(page), '41');
    assert.equal(await inView(page), true);
    await q.press('PageDown');
    assert.equal(await litId(page), '41', 'clamped at the last row');
    await q.press('Control+Home');
    assert.equal(await litId(page), '100');

    const lit = page.locator('#list [aria-selected=true]');
    assert.equal(await lit.locator('.del').isVisible(), true, 'the lit row shows its remove button');
    assert.equal(await page.locator('#list [data-id="99"] .del').isVisible(), false);
    assert.equal(await lit.locator('.del').getAttribute('title'), 'Remove — Ctrl+Delete');
    assert.equal(await lit.locator('.pin').getAttribute('title'), 'Pin — Ctrl+P');
    assert.equal(await page.locator('#list [data-id="97"] .pin').getAttribute('title'), 'Unpin — Ctrl+P');
    await page.locator('#list [data-id="98"]').hover();
    await page.locator('#list [data-id="98"] .del').click();
    await page.waitForSelector('#undo:not([hidden])');
    assert.deepEqual((await calls(page, 'clip_remove')).map((c) => c.args), [{ id: 98 }]);
    assert.equal((await calls(page, 'clip_paste')).length, 0, 'the remove button does not paste');
    await page.close();
  });

  test('the "?" button lists every key; Escape or Done closes it and the caret goes back to the search', async () => {
    const page = await open({ clip_list: ROWS });
    await page.waitForSelector('#list [role=option]');
    await page.locator('#keys').click();
    await page.waitForSelector('#keysBox:not([hidden])');
    const listed = await page.evaluate(() => Array.from(document.querySelectorAll('#keysList dt')).map((d) => d.textContent));
    for (const k of ['↑ ↓', 'Page Up  Page Down', 'Enter', 'Ctrl+Enter', 'Ctrl+P', 'Ctrl+Delete', 'Ctrl+Z', 'Esc', 'F11',
      'Ctrl + Shift + V']) assert.ok(listed.includes(k), k);
    assert.equal(await visible(page, '#list'), false);
    assert.equal(await page.locator('#keys').getAttribute('aria-expanded'), 'true');
    await shot(page, 'main-keys');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#keysBox', { state: 'hidden' });
    assert.equal((await calls(page, 'clip_close')).length, 0, 'Escape closes the list, not the window');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'q');
    await page.locator('#keys').click();
    await page.locator('#keysDone').click();
    await page.waitForSelector('#keysBox', { state: 'hidden' });
    await page.close();
  });

  test('the recorder keeps the Super key; a combination that never arrives is said to be the desktop\'s', async () => {
    const page = await open({}, { platform: 'linux' });
    await page.locator('#gear').click();
    await page.waitForSelector('#set:not([hidden])');
    const rec = page.locator('#hkRec');
    await rec.click();
    // Held Super, then V, as an engine that reports the Super press but no flag on the V.
    await page.evaluate(() => {
      const r = document.getElementById('hkRec');
      const key = (type, key, code) => r.dispatchEvent(new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true }));
      key('keydown', 'Meta', 'MetaLeft');
      key('keydown', 'v', 'KeyV');
      key('keyup', 'v', 'KeyV');
      key('keyup', 'Meta', 'MetaLeft');
    });
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'settings_set'));
    assert.deepEqual((await calls(page, 'settings_set')).map((c) => c.args.patch.hotkey), ['Super+V']);
    assert.equal(await rec.inputValue(), 'Super + V');
    // Super held, the key kept by the window manager: only the modifier comes and goes.
    await page.keyboard.down('Meta');
    await page.waitForTimeout(300);
    await page.keyboard.up('Meta');
    assert.equal(await text(page, '#hkMsg'),
      'That combination never reached this window — the desktop may be using it. Try another.');
    // A quick tap of a modifier alone says nothing.
    await page.evaluate(() => { document.getElementById('hkMsg').textContent = ''; });
    await rec.press('Control');
    assert.equal(await text(page, '#hkMsg'), '');
    assert.equal((await calls(page, 'settings_set')).length, 1);
    await page.close();
  });
});

describe('third round of daily use', () => {
  const row = (id, preview, extra = {}) => ({
    id, preview, at: NOW, kind: 'Captured', content: 'text', colors: [], lines: 1, ...extra,
  });
  const LONG = Array.from({ length: 40 }, (_, i) => 'line ' + i).join('\n');
  const box = (page, sel) => page.evaluate((s) => {
    const e = document.querySelector(s);
    if (!e || e.hidden) return null;
    const b = e.getBoundingClientRect();
    return { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
  }, sel);

  test('the title bar fits at 1,000 and 1,500 items: every button in sight, at 420 and 360 px, at scale 1 and 2', async () => {
    const screens = [[1000, 1, 420], [1000, 1, 360], [1000, 2, 420], [1000, 2, 360], [1500, 2, 420], [1500, 2, 360]];
    for (const [count, deviceScaleFactor, width] of screens) {
      const what = `${count} items, ${width} px, scale ${deviceScaleFactor}`;
      const many = Array.from({ length: count }, (_, i) => row(5000 - i, 'item ' + i));
      const page = await open({ clip_list: { __all: many } }, { screen: { viewport: { width, height: 540 }, deviceScaleFactor } });
      await page.waitForSelector('#list [role=option]');
      const bar = await page.evaluate(() => {
        const top = document.getElementById('top');
        return { scroll: top.scrollWidth, client: top.clientWidth };
      });
      assert.equal(bar.scroll, bar.client, what + ': nothing sticks out of the bar');
      for (const id of ['pause', 'clear', 'keys', 'gear', 'wMin', 'wFull', 'wMax', 'wClose']) {
        const b = await box(page, '#' + id);
        assert.ok(b.left >= 0 && b.right <= width - 1, `${what}: #${id} in sight (${b.left}–${b.right})`);
      }
      const names = await box(page, '.names');
      assert.ok((await box(page, '.title')).right <= names.right, what + ': the name is whole');
      const shown = await box(page, '#count');
      if (width === 420) {
        assert.equal(await text(page, '#count'), count + ' items');
        assert.ok(shown.bottom <= names.bottom && shown.right <= names.right, what + ': the count is whole');
      } else {
        // Below 400 px the count gives way: gone whole, never cut in half.
        assert.ok(shown === null || shown.right === shown.left || shown.top >= names.bottom, what);
      }
      if (count === 1000 && width === 420) await shot(page, `main-1000-items-scale-${deviceScaleFactor}`);
      await page.close();
    }
  });

  test('Enter is said as it works: copy only, or copy and paste, in the keys list and the footer', async () => {
    const page = await open({
      clip_list: ROWS,
      clip_state: { ...DEFAULT_STATE, autoPaste: false },
      settings_get: settingsView({ settings: { auto_paste: false } }),
      settings_set: settingsView({ settings: { auto_paste: true } }),
    });
    await page.waitForSelector('#list [role=option]');
    await page.waitForFunction(() => document.getElementById('enterSays').textContent !== '');
    assert.equal(await text(page, '#enterSays'), 'Enter — Copy the selected item');
    const enterRow = () => page.evaluate(() => {
      const dt = Array.from(document.querySelectorAll('#keysList dt')).find((d) => d.textContent === 'Enter');
      return dt.nextElementSibling.textContent;
    });
    await page.locator('#keys').click();
    assert.equal(await enterRow(), 'Copy the selected item');
    await page.locator('#keysDone').click();

    // Turning "Paste it for me" on changes both at once.
    await setAnswer(page, 'clip_state', { ...DEFAULT_STATE, autoPaste: true });
    await page.locator('#gear').click();
    await page.waitForSelector('#set:not([hidden])');
    await page.locator('label.switch:has(#ap)').click();
    await page.waitForFunction(() => document.getElementById('enterSays').textContent.endsWith('paste it'));
    assert.equal(await text(page, '#enterSays'), 'Enter — Copy the selected item and paste it');
    assert.deepEqual((await calls(page, 'settings_set')).map((c) => c.args.patch || c.args), [{ auto_paste: true }]);
    await page.locator('#setDone').click();
    await page.locator('#keys').click();
    assert.equal(await enterRow(), 'Copy the selected item and paste it');
    await page.close();
  });

  test('the preview stays in its own box when a removal brings the status line, and goes with everything', async () => {
    const rows = [row(100, 'one'), row(99, 'multi line item', { lines: 40 })]
      .concat(Array.from({ length: 30 }, (_, i) => row(i + 1, 'row ' + i)));
    for (const [width, height] of [[420, 540], [360, 420]]) {
      const page = await open({
        clip_list: { __all: rows }, clip_remove: true, clip_clear: 31,
        clip_peek: { text: LONG, lines: 40, cut: false },
      }, { screen: { viewport: { width, height } } });
      await page.waitForSelector('#list [role=option]');
      await page.locator('#q').press('ArrowDown');
      await page.waitForSelector('#peek:not([hidden])');
      // A row below is removed with its button while the multi-line item stays lit.
      await setAnswer(page, 'clip_list', { __all: rows.filter((r) => r.id !== 1) });
      await page.evaluate(() => document.querySelector('#list [data-id="1"] .del').click());
      await page.waitForSelector('#undo:not([hidden])');
      await page.waitForFunction(() => !document.querySelector('#list [data-id="1"]'));
      assert.equal(await litId(page), '99');
      const peek = await box(page, '#peek');
      const txt = await box(page, '#peekTxt');
      const acts = await box(page, '#acts');
      assert.ok(peek && acts, 'preview and tools row both shown');
      assert.ok(peek.bottom <= acts.top, `the preview ends above the tools row (${peek.bottom} > ${acts.top})`);
      assert.ok(txt.bottom <= peek.bottom + 0.5, 'the text ends inside the preview');
      assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('peek')).overflow), 'hidden');

      // "Clear everything": the empty list's sentence, and no preview of an item gone.
      await setAnswer(page, 'clip_list', []);
      await page.locator('#clear').click();
      await page.locator('#clear').click();
      await page.waitForSelector('.empty');
      assert.equal(await text(page, '.empty strong'), 'Nothing copied yet');
      assert.equal(await visible(page, '#peek'), false, 'the old preview is gone');
      assert.equal(await visible(page, '#acts'), false);
      await page.close();
    }
  });
});
