// The quick-paste bubble's page in Chromium: drawing, measuring before it is revealed,
// and what pointing, wheel turns, clicks and keys send.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launch, openWithShell, calls, emit, shot, violations } from './harness.mjs';

let server; let base; let browser;
before(async () => {
  ({ server, base } = await startServer());
  browser = await launch();
});
after(async () => {
  await browser.close();
  server.close();
});

const item = (i, over = {}) => Object.assign(
  { id: 100 + i, preview: 'item ' + i, content: 'text', colors: [], pinned: false }, over);
const FIVE = [
  item(0, { preview: 'Meeting moved to Thursday 14:30…' }),
  item(1, { preview: 'https://example.com/articles/fie…', content: 'link' }),
  item(2, { preview: '#121212 #1B1B1B #B676FF', content: 'colors', colors: ['121212', '1b1b1b', 'b676ff'] }),
  item(3, { preview: 'Shipping <i>address</i> & "co"', pinned: true }),
  item(4, { preview: 'hello@example.org', content: 'email' }),
];

async function openBubble(answers = {}) {
  const page = await openWithShell(browser, base + 'pick.html', { answers: Object.assign({ pick_fit: null }, answers) });
  await page.setViewportSize({ width: 900, height: 120 });
  return page;
}
const isIn = (page) => page.evaluate(() => document.getElementById('pill').classList.contains('in'));
const drawn = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#pill .it')).map((b) => ({
  cls: b.className, i: b.dataset.i ?? null, sel: b.getAttribute('aria-selected'), role: b.getAttribute('role'),
  badge: b.querySelector('.n')?.textContent ?? null, swatches: b.querySelectorAll('.sw').length,
  dot: b.querySelector('.dot')?.title ?? null, text: b.querySelector('.tx')?.textContent ?? b.textContent, title: b.title,
})));

describe('showing', () => {
  test('where nothing composites ("opaque"), the capsule fills its window: no transparent margin, square corners', async () => {
    const page = await openBubble();
    await page.evaluate(() => document.documentElement.classList.add('opaque'));
    await emit(page, 'pick:show', { items: FIVE, sel: 0, pick: 'release', trigger: 'hold' });
    const [fit] = (await calls(page, 'pick_fit')).map((c) => c.args);
    const look = await page.evaluate(() => {
      // Layout sizes: the capsule's rectangle on screen is scaled while it fades in.
      const pill = document.getElementById('pill');
      const css = getComputedStyle(pill);
      return { w: pill.offsetWidth, h: pill.offsetHeight, left: pill.offsetLeft, top: pill.offsetTop, radius: css.borderTopLeftRadius,
        shadow: css.boxShadow, page: getComputedStyle(document.body).backgroundColor };
    });
    assert.equal(fit.h, 30, 'the window is the capsule');
    assert.ok(fit.w - look.w >= 0 && fit.w - look.w <= 1, `the window is the capsule (${fit.w}, ${look.w})`);
    assert.deepEqual([look.left, look.top, look.h, look.radius, look.shadow], [0, 0, 30, '0px', 'none']);
    assert.notEqual(look.page, 'rgba(0, 0, 0, 0)', 'nothing left transparent');
    await page.close();
  });

  test('draws the items, measures the wrapper, and reveals only 16 ms after pick_fit has answered', async () => {
    const page = await openBubble({ pick_fit: { __hold: true } });
    assert.equal(await page.title(), 'Larkspan — Quick paste');
    assert.equal(await page.locator('#pill').getAttribute('role'), 'listbox');
    assert.equal(await page.locator('#pill').getAttribute('aria-label'), 'Recent clipboard items');
    await emit(page, 'pick:show', { items: FIVE, sel: 0, pick: 'release', trigger: 'hold' });
    const d = await drawn(page);
    assert.equal(d.length, 6);
    assert.deepEqual(d.map((x) => x.badge), ['1', '2', '3', '4', '5', null]);
    assert.deepEqual(d.map((x) => x.sel), ['true', 'false', 'false', 'false', 'false', null]);
    assert.deepEqual(d.slice(0, 5).map((x) => x.role), ['option', 'option', 'option', 'option', 'option']);
    assert.equal(d[0].cls, 'it on');
    assert.deepEqual(d.map((x) => x.swatches), [0, 0, 3, 0, 0, 0]);
    assert.deepEqual(d.map((x) => x.dot), [null, null, null, 'Pinned', null, null]);
    assert.equal(d[3].text, 'Shipping <i>address</i> & "co"');
    assert.equal(await page.locator('#pill i').count(), 0, 'a preview never becomes markup');
    assert.equal(d[5].cls, 'it all');
    assert.equal(d[5].text, 'All \u00b7\u00b7\u00b7');
    assert.equal(d[5].title, 'Open the full list');
    assert.equal(await page.locator('#pill').getAttribute('title'),
      'Tap V or the arrows to move · let go of Ctrl to paste · Esc to cancel');

    const fits = await calls(page, 'pick_fit');
    assert.equal(fits.length, 1);
    const box = await page.evaluate(() => { const r = document.getElementById('wrap').getBoundingClientRect(); return [r.width, r.height]; });
    assert.deepEqual(fits[0].args, { w: Math.ceil(box[0]), h: Math.ceil(box[1]) });
    assert.ok(Number.isInteger(fits[0].args.w) && fits[0].args.h === 46, 'a 30 px capsule inside 6 + 10 px of padding');
    await page.waitForTimeout(100);
    assert.equal(await isIn(page), false, 'hidden until pick_fit answers');
    await page.evaluate(() => window.__release('pick_fit', null));
    await page.waitForFunction(() => document.getElementById('pill').classList.contains('in'));
    await page.waitForTimeout(250);
    assert.deepEqual(await violations(page), [], 'nothing breaks the content-security policy');
    await shot(page, 'bubble');
    await page.close();
  });

  test('the reveal waits 16 ms after the fit (controlled clock)', async () => {
    const page = await openWithShell(browser, base + 'pick.html', { answers: { pick_fit: null }, clock: Date.now() });
    await emit(page, 'pick:show', { items: FIVE, sel: 0, pick: 'click' });
    await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
    await page.clock.runFor(15);
    assert.equal(await isIn(page), false);
    await page.clock.runFor(1);
    assert.equal(await isIn(page), true);
    assert.equal(await page.locator('#pill').getAttribute('title'),
      'Arrows, wheel or point to choose · Enter, click or Ctrl+V to paste · Esc to close');
    await page.close();
  });

  test('a second show hides the capsule at once and reveals it only after its own fit', async () => {
    const page = await openBubble({ pick_fit: { __seq: [null, { __hold: true }] } });
    await emit(page, 'pick:show', { items: FIVE, sel: 0, pick: 'release' });
    await page.waitForFunction(() => document.getElementById('pill').classList.contains('in'));
    await emit(page, 'pick:show', { items: FIVE.slice(0, 2), sel: 1, pick: 'release' });
    assert.equal(await isIn(page), false);
    assert.equal((await drawn(page)).length, 3);
    await page.waitForTimeout(100);
    assert.equal(await isIn(page), false);
    await page.evaluate(() => window.__release('pick_fit', null));
    await page.waitForFunction(() => document.getElementById('pill').classList.contains('in'));
    assert.equal((await calls(page, 'pick_fit')).length, 2);
    await page.close();
  });

  test('a hide before the fit answers keeps the capsule hidden', async () => {
    const page = await openBubble({ pick_fit: { __hold: true } });
    await emit(page, 'pick:show', { items: FIVE, sel: 0, pick: 'release' });
    await emit(page, 'pick:hide', null);
    await page.evaluate(() => window.__release('pick_fit', null));
    await page.waitForTimeout(100);
    assert.equal(await isIn(page), false);
    await page.close();
  });

  test('twelve items: badges on the first nine only, and the digit keys reach only those', async () => {
    const page = await openBubble();
    await emit(page, 'pick:show', { items: Array.from({ length: 12 }, (_, i) => item(i)), sel: 0, pick: 'release' });
    const d = await drawn(page);
    assert.deepEqual(d.map((x) => x.badge), ['1', '2', '3', '4', '5', '6', '7', '8', '9', null, null, null, null]);
    for (const k of ['9', '1', '0']) await page.keyboard.press(k);
    assert.deepEqual((await calls(page, 'pick_choose')).map((c) => c.args), [{ i: 8 }, { i: 0 }]);

    await emit(page, 'pick:show', { items: FIVE.slice(0, 3), pick: 'release' });
    for (const k of ['4', '3']) await page.keyboard.press(k);
    assert.deepEqual((await calls(page, 'pick_choose')).map((c) => c.args).slice(2), [{ i: 2 }]);
    await page.close();
  });

  test('swatches: the first four colours, drawn only when 3 to 8 hexadecimal digits', async () => {
    const page = await openBubble();
    await emit(page, 'pick:show', { items: [
      item(0, { content: 'colors', colors: ['12345', 'xyz', 'ABC', 'ffffff', '000000', '111111', '222222'] }),
      item(1, { content: 'colors', colors: ['aabbccdd', 'abcdefabc'] }),
      item(2, { content: 'text', colors: ['ffffff'] }),
    ] });
    assert.deepEqual((await drawn(page)).map((x) => x.swatches), [3, 1, 0, 0]);
    const bg = await page.evaluate(() => getComputedStyle(document.querySelectorAll('#pill .it .sw')[1]).backgroundColor);
    assert.equal(bg, 'rgb(170, 187, 204)', 'a three-digit colour is a CSS colour, set from the script');
    await page.close();
  });
});

describe('pointing, wheel, clicks and keys', () => {
  test('an empty show draws only the full-list button; the wheel then sends nothing', async () => {
    const page = await openBubble();
    await emit(page, 'pick:show', { pick: 'release' });
    const d = await drawn(page);
    assert.deepEqual(d.map((x) => x.cls), ['it all']);
    await page.locator('#pill').hover();
    await page.mouse.wheel(0, 120);
    await page.waitForTimeout(50);
    assert.equal((await calls(page, 'pick_step')).length, 0);
    await page.locator('.it.all').click();
    assert.deepEqual((await calls(page, 'pick_all')).length, 1);
    await page.close();
  });

  test('hover, light, wheel, clicks and the fallback keys', async () => {
    const page = await openBubble();
    await emit(page, 'pick:show', { items: FIVE, sel: 1, pick: 'release' });
    const its = page.locator('#pill .it');
    await its.nth(1).hover();
    await page.waitForTimeout(30);
    assert.equal((await calls(page, 'pick_hover')).length, 0, 'the lit item sends no hover');
    await its.nth(3).hover();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'pick_hover'));
    assert.deepEqual((await calls(page, 'pick_hover')).map((c) => c.args), [{ i: 3 }]);
    assert.equal(await its.nth(3).getAttribute('aria-selected'), 'false', 'the native side lights it');

    await emit(page, 'pick:sel', 3);
    assert.deepEqual((await drawn(page)).map((x) => x.sel), ['false', 'false', 'false', 'true', 'false', null]);
    assert.equal(await its.nth(3).getAttribute('class'), 'it on');

    await page.mouse.wheel(0, 100);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'pick_step').length === 2);
    await its.nth(2).click();
    await page.locator('.it.all').click();
    for (const k of ['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp', 'Enter', 'Escape']) await page.keyboard.press(k);
    const sent = (await calls(page)).filter((c) => c.cmd !== 'pick_fit' && c.cmd !== 'pick_hover')
      .map((c) => c.cmd + ' ' + JSON.stringify(c.args));
    assert.deepEqual(sent, ['pick_step {"d":1}', 'pick_step {"d":-1}', 'pick_choose {"i":2}', 'pick_all {}',
      'pick_step {"d":1}', 'pick_step {"d":1}', 'pick_step {"d":-1}', 'pick_step {"d":-1}',
      'pick_choose {"i":3}', 'pick_cancel {}']);
    const focusTaken = await page.evaluate(() => document.activeElement !== document.body);
    assert.equal(focusTaken, false, 'a press takes no focus');
    await page.close();
  });

  test('the demo in a plain browser: a sample lit at 1 that moves itself, wrapping at both ends', async () => {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 900, height: 140 });
    await page.goto(base + 'pick.html');
    await page.waitForFunction(() => document.getElementById('pill').classList.contains('in'));
    const lit = () => page.evaluate(() => Number(document.querySelector('#pill .it.on').dataset.i));
    assert.equal(await lit(), 1);
    const n = await page.locator('#pill .it[data-i]').count();
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await lit(), n - 1);
    await page.keyboard.press('ArrowRight');
    assert.equal(await lit(), 0);
    await page.locator('#pill .it').nth(2).hover();
    assert.equal(await lit(), 2);
    await shot(page, 'bubble-demo');
    await page.close();
  });
});
