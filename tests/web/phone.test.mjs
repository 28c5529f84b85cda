// The browser build as a phone's own game, in one Chromium: installed from its manifest and started again
// with the server gone (service worker), where a round's score waits until the network is back, IndexedDB
// that never answers, and screens too short for the layouts (a phone held sideways, a desktop window),
// where the game stands in a column of its own.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium } from './chromium.mjs';
import { pagePoint, state, tap, waitFirstFrame, waitState, PHONE, VUDI_DI, RI_VORAVO, BACK, play } from './game_page.mjs';
import { startRecordServer } from './records_server.mjs';

const WEB = process.env.VOMBLE_WEB_DIR;

let server;
let browser;

before(async () => {
  assert.ok(WEB, 'VOMBLE_WEB_DIR names the browser build (make web: build-web/)');
  server = await startRecordServer({ web: WEB });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function open(context, query, { timeout } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(`${server.base}/${query}`);
  if (timeout) {
    await page.waitForFunction(() => window.vombleFirstFrameMs !== undefined, null, { timeout });
  } else {
    await waitFirstFrame(page);
  }
  return page;
}

test('installed from its manifest, the game starts and plays with the server gone', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
  await waitState(page, (x) => x.gameSt === '2', 'the main menu');

  // What an install reads: the manifest, every icon it names (at its size), the favicon, the iPhone icon.
  const found = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const manifest = await (await fetch(link.href)).json();
    const size = async (href) => {
      const r = await fetch(new URL(href, link.href));
      if (!r.ok) return `HTTP ${r.status}`;
      const b = await createImageBitmap(await r.blob());
      return `${b.width}x${b.height}`;
    };
    const icons = [];
    for (const i of manifest.icons) icons.push({ ...i, got: await size(i.src) });
    return { manifest, icons, favicon: await size('favicon.ico'), apple: await size('apple-touch-icon.png') };
  });
  const { manifest } = found;
  assert.equal(manifest.name, 'Vomble');
  assert.match(manifest.display, /^(standalone|fullscreen)$/);
  assert.equal(manifest.orientation, 'portrait');
  assert.ok(manifest.theme_color && manifest.background_color);
  for (const i of found.icons) assert.equal(i.got, i.sizes, `icon ${i.src}`);
  for (const [purpose, side] of [['any', '192x192'], ['any', '512x512'], ['maskable', '192x192'], ['maskable', '512x512']]) {
    assert.ok(found.icons.some((i) => i.purpose === purpose && i.sizes === side), `${purpose} ${side}`);
  }
  assert.equal(found.favicon, '48x48');
  assert.equal(found.apple, '180x180');

  // The worker takes the page over once it has kept the build.
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });

  // The network goes: the phone is offline and the record server stops. A reload starts the game from
  // what the worker kept.
  const { port, dir } = server;
  await context.setOffline(true);
  await server.stop({ keep: true });
  let over;
  try {
    await page.reload();
    await waitFirstFrame(page);
    await waitState(page, (x) => x.gameSt === '2', 'the main menu offline');
    await tap(page, ...VUDI_DI);
    const s = await waitState(page, (x) => x.gameSt === '3', 'the game menu offline');
    await tap(page, ...play(s));
    const round = await waitState(page, (x) => x.gameSt === '4', 'a round offline');
    await waitState(page, (x) => Number(x.timeMs) > Number(round.timeMs) + 500, 'the round going on');
    // A round played to its end offline: "RI Voravo" left alone ends by itself.
    await tap(page, ...BACK);
    await waitState(page, (x) => x.gameSt === '3', 'the game menu offline again');
    await tap(page, ...BACK);
    await waitState(page, (x) => x.gameSt === '2', 'the main menu offline again');
    await tap(page, ...RI_VORAVO);
    const m = await waitState(page, (x) => x.gameSt === '3' && x.gameN === '3', 'the menu of game 3 offline');
    await tap(page, ...play(m));
    over = await waitState(page, (x) => x.gameSt === '4' && x.gameOver === '1', 'its game over offline', 60000);
    assert.deepEqual(page.errors, []);
  } finally {
    server = await startRecordServer({ web: WEB, port, dir });
  }
  // The network comes back: the score kept offline reaches the server without another round.
  await context.setOffline(false);
  const ranked = new RegExp(`^${over.score},User\\d{5};2$`, 'm');
  let reply = '';
  for (let i = 0; i < 400 && !ranked.test(reply); ++i) {
    reply = await server.getrec(3);
    await page.waitForTimeout(50);
  }
  assert.match(reply, ranked, 'the offline round\'s score is ranked');
  await context.close();
});

test('IndexedDB that never answers does not hold the start', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'de-DE' });
  // Some private modes take the open request and never answer it.
  await context.addInitScript(() => {
    const silent = () => ({});
    Object.defineProperty(window, 'indexedDB', {
      get() { return { open: silent, deleteDatabase: silent, databases: () => new Promise(() => {}) }; },
    });
  });
  // The page gives up on storage after 4 s and plays without it (the deadline leaves a loaded machine room).
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none', { timeout: 10000 });
  await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  // Said plainly in the player's language, not as the browser's error.
  assert.match(await page.locator('#notice').textContent(), /^Dieser Browser speichert/);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
  assert.deepEqual(page.errors, []);
  await context.close();
});

// The nine icons of the main menu, five to a row.
const ICONS = Array.from({ length: 9 }, (_, i) => [48 + 96 * (i % 5), 176 + 96 * Math.floor(i / 5)]);
const shapes = [
  { name: 'a phone held sideways (844 x 390)', sideways: true,
    context: { viewport: { width: 844, height: 390 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
  { name: 'a desktop window (1280 x 720)', sideways: false, context: { viewport: { width: 1280, height: 720 } } },
];
for (const shape of shapes) {
  test(`${shape.name}: every icon is on screen and opens its game`, async () => {
    const context = await browser.newContext({ ...shape.context, locale: 'en-US' });
    const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
    page.mouseOnly = !shape.context.hasTouch;
    const s = await waitState(page, (x) => x.gameSt === '2', 'the main menu');
    // The portrait game at the height its layouts need, not a strip of the wide screen.
    assert.ok(Number(s.H) + Number(s.dy) >= 800, `logical height ${Number(s.H) + Number(s.dy)}`);
    const view = page.viewportSize();
    const opened = [];
    for (const icon of ICONS) {
      const [px, py] = await pagePoint(page, ...icon);
      assert.ok(px > 0 && px < view.width && py > 0 && py < view.height, `icon at ${icon} is on screen`);
      await tap(page, ...icon);
      opened.push((await waitState(page, (x) => x.gameSt === '3', `the game menu of the icon at ${icon}`)).gameN);
      await tap(page, ...BACK);
      await waitState(page, (x) => x.gameSt === '2', 'the main menu again');
    }
    assert.deepEqual(opened.map(Number).sort(), [1, 2, 3, 4, 5, 6, 7, 8, 9]);
    // Sideways, a hint in the bar asks to turn the phone; a desktop window needs none.
    assert.equal(await page.locator('#turn').isVisible(), shape.sideways);
    // A wide desktop screen offers full screen in its bar (a phone takes it with its first touch).
    assert.equal(await page.locator('#fullscreen').isVisible(), !shape.sideways);
    if (!shape.sideways) {
      await page.locator('#fullscreen').click();
      await page.waitForFunction(() => document.fullscreenElement !== null);
    }
    assert.deepEqual(page.errors, []);
    await context.close();
  });
}

test('an input method composes a Latin and a Japanese word: the field shows each step and keeps the commit', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
  const s = await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  await tap(page, 240, Number(s.H) - 64);
  await waitState(page, (x) => x.gameSt === '53', 'the nickname screen');
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'text-input');
  // An on-screen keyboard that shrinks the viewport covers the game's bottom; the game keeps its size, and
  // the hidden input stays on the field (the upper half of the screen).
  const before = await page.locator('#canvas').boundingBox();
  await page.setViewportSize({ width: 390, height: 500 });
  await page.waitForFunction(() => window.innerHeight === 500);
  assert.deepEqual(await page.locator('#canvas').boundingBox(), before);
  const input = await page.locator('#text-input').boundingBox();
  assert.ok(input.y > 0 && input.y + input.height < 500 && input.width > 200, JSON.stringify(input));
  const cdp = await context.newCDPSession(page);
  const field = () => page.evaluate(() => window.vombleField());
  const words = [
    { steps: ['Z', 'Zo', 'Zoë'], commit: 'Zoë' },
    { steps: ['や', 'やま', '山'], commit: '山' },
  ];
  let kept = '';
  for (const w of words) {
    for (const step of w.steps) {
      await cdp.send('Input.imeSetComposition', { text: step, selectionStart: step.length, selectionEnd: step.length });
      await page.waitForFunction((want) => window.vombleField()?.composition === want, step);
      assert.equal((await field()).text, kept, `nothing is typed while "${step}" is composed`);
    }
    await cdp.send('Input.insertText', { text: w.commit });
    kept += w.commit;
    await page.waitForFunction((want) => window.vombleField()?.text === want, kept);
    assert.equal((await field()).composition, '');
  }
  await page.keyboard.press('Enter');
  await waitState(page, (x) => x.gameSt === '2' && x.nick === encodeURIComponent('Zoë山'), 'the name kept as committed');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a phone turned sideways at the main menu starts again in the shape it now has', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
  let s = await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  assert.equal(Number(s.H) + Number(s.dy), 1039);
  const again = page.waitForEvent('load');
  await page.setViewportSize({ width: 844, height: 390 });
  await again;
  await waitFirstFrame(page);
  s = await waitState(page, (x) => x.gameSt === '2', 'the main menu laid out again');
  assert.equal(Number(s.H) + Number(s.dy), 800);
  assert.equal(await page.locator('#turn').isVisible(), true);
  await context.close();
});

test('a new build is taken up at the next start', async () => {
  // A site of the test's own, so that a new build can be put in place while the page runs.
  const site = mkdtempSync(join(tmpdir(), 'vomble-build-'));
  cpSync(WEB, site, { recursive: true });
  const own = await startRecordServer({ web: site });
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  try {
    const page = await context.newPage();
    await page.goto(`${own.base}/?seed=7&fixed-dt=0.02&ads=none`);
    await waitFirstFrame(page);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
    const version = () => page.evaluate(() => document.querySelector('script[data-version]').dataset.version);
    const old = await version();
    // The new build: every versioned name changes (the gzipped copies go; the server compresses anew).
    for (const f of ['index.html', 'sw.js']) {
      writeFileSync(join(site, f), readFileSync(join(site, f), 'utf8').replaceAll(old, 'b0000000000b'));
      rmSync(join(site, `${f}.gz`), { force: true });
    }
    // The running game is not touched; the next start, kept by the worker as it is, runs the new build.
    await waitState(page, (x) => x.gameSt === '2', 'the main menu of the build it started with');
    assert.equal(await version(), old);
    await page.reload();
    await waitFirstFrame(page);
    assert.equal(await version(), 'b0000000000b');
    await waitState(page, (x) => x.gameSt === '2', 'the main menu of the new build');
  } finally {
    await context.close();
    await own.stop();
    rmSync(site, { recursive: true, force: true });
  }
});

test('a build that cannot be loaded says so plainly', async () => {
  const site = mkdtempSync(join(tmpdir(), 'vomble-broken-'));
  cpSync(WEB, site, { recursive: true });
  rmSync(join(site, 'vomble.data'));
  rmSync(join(site, 'vomble.data.gz'));
  const own = await startRecordServer({ web: site });
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  try {
    const page = await context.newPage();
    await page.goto(`${own.base}/`);
    await page.waitForFunction(() => window.vombleError !== undefined);
    assert.match(await page.evaluate(() => window.vombleError), /vomble\.data: HTTP 404/);
    assert.equal(await page.locator('#status-text').textContent(),
      'The game could not be loaded: no connection. Try again once you are online.');
  } finally {
    await context.close();
    await own.stop();
    rmSync(site, { recursive: true, force: true });
  }
});
