// The browser build played in Chromium as a phone (390 x 844 CSS pixels, device pixel ratio 2, touch),
// served by a real record server with --web: the menu, a game's menu and a round by touch, tilt steering
// "Vudi Di", a score reaching the server with the web's device code, a nickname kept across a reload,
// a German browser, and a page without IndexedDB that still plays.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium } from './chromium.mjs';
import { mask, shiftBetween, count, state, tap, tilt, waitFirstFrame, waitGameMs, waitState, PHONE, VUDI_DI, RI_VORAVO, BACK, play } from './game_page.mjs';
import { startRecordServer } from './records_server.mjs';

const WEB = process.env.VOMBLE_WEB_DIR;
// Screenshots to look at, when asked for.
const SHOTS = process.env.VOMBLE_WEB_SHOTS;
// The nickname line on the main menu of height H.
const nickLine = (s) => [240, Number(s.H) - 64];

let server;
let browser;

before(async () => {
  assert.ok(WEB, 'VOMBLE_WEB_DIR names the browser build (make web: build-web/)');
  server = await startRecordServer({ web: WEB });
  browser = await launchChromium();
  if (SHOTS) mkdirSync(SHOTS, { recursive: true });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function open(context, query) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(`${server.base}/${query}`);
  await waitFirstFrame(page);
  return page;
}

async function shot(page, name) {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

test('a phone plays the browser build', async (t) => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');

  await t.test('the main menu is drawn', async () => {
    const s = await waitState(page, (x) => x.gameSt === '2', 'the main menu');
    assert.equal(s.lang, '1');
    // The logical screen follows the canvas: 780 x 1688 device pixels.
    assert.deepEqual([s.W, s.H, s.dy], ['480', '1024', '15']);
    const blue = await mask(page, 'b > 200 && r < 80');
    assert.ok(count(blue) > 0.5 * blue.w * blue.h, 'the menu background fills the screen');
    const drawn = await mask(page, '!(b > 200 && r < 80)');
    assert.ok(count(drawn) > 0.05 * drawn.w * drawn.h, 'icons, flag and texts are drawn on it');
    assert.equal(await page.locator('#status').isVisible(), false, 'the loading line is gone');
    await shot(page, 'main-menu');
  });

  await t.test('a touch on an icon opens its menu, a touch on Play starts the round', async () => {
    await tap(page, ...VUDI_DI);
    let s = await waitState(page, (x) => x.gameSt === '3', 'the game menu');
    assert.equal(s.gameN, '1');
    await shot(page, 'game-menu');
    await tap(page, ...play(s));
    s = await waitState(page, (x) => x.gameSt === '4', 'the round');
    assert.equal(s.gameN, '1');
  });

  await t.test('the first touch unlocked the sound', async () => {
    assert.equal(await page.evaluate(() => window.Module.SDL2 && window.Module.SDL2.audioContext.state), 'running');
  });

  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);

  await t.test('a hidden page pauses the game and shows it again where it was', async () => {
    await setHidden(true);
    const before = await state(page);
    await page.waitForTimeout(500);
    const during = await state(page);
    assert.equal(during.timeMs, before.timeMs, 'no frame while hidden');
    await setHidden(false);
    await waitGameMs(page, 200);
    assert.equal((await state(page)).gameSt, during.gameSt);
  });

  await t.test('tilt events steer "Vudi Di"', async () => {
    // The field runs past the player's block the way the phone leans. Flat first, so the beginner's
    // help goes away; then, for each side, two pictures a few frames apart (items that leave the screen
    // come back elsewhere, so the frames are kept close).
    const viruses = 'r > 170 && g < 90 && b < 90';
    await tilt(page, 0, 0);
    await waitGameMs(page, 400);
    // Each picture is taken with the game paused (a hidden page), so it shows one frame.
    const still = async () => {
      await setHidden(true);
      const m = await mask(page, viruses, 2);
      await setHidden(false);
      return m;
    };
    const drift = async (x) => {
      await tilt(page, x, 0);
      await waitGameMs(page, 200);
      const a = await still();
      await waitGameMs(page, 160);
      const b = await still();
      return shiftBetween(a, b, 120);
    };
    const right = await drift(0.25);
    await shot(page, 'round');
    const left = await drift(-0.25);
    assert.ok(right > 8, `leaning right moves the field right (${right} px)`);
    assert.ok(left < -8, `leaning left moves it left (${left} px)`);
    assert.equal((await state(page)).gameSt, '4');
  });

  await t.test('a round\'s score reaches the record server with device code 2', async () => {
    await tap(page, ...BACK);
    await waitState(page, (x) => x.gameSt === '3', 'the game menu again');
    await tap(page, ...BACK);
    await waitState(page, (x) => x.gameSt === '2', 'the main menu again');
    await tap(page, ...RI_VORAVO);
    const s = await waitState(page, (x) => x.gameSt === '3' && x.gameN === '3', 'the menu of game 3');
    await tap(page, ...play(s));
    const over = await waitState(page, (x) => x.gameSt === '4' && x.gameOver === '1', 'its game over', 60000);
    let reply = '';
    for (let i = 0; i < 100 && !reply.includes(';2'); ++i) {
      reply = await server.getrec(3);
      await page.waitForTimeout(50);
    }
    // No nickname yet: the name made from the installation's identity, and the web's device code.
    assert.match(reply, new RegExp(`^${over.score},User\\d{5};2$`, 'm'), reply);
  });

  await t.test('a nickname typed on the page survives a reload', async () => {
    await tap(page, ...BACK);
    await tap(page, ...BACK);
    let s = await waitState(page, (x) => x.gameSt === '2', 'the main menu');
    await tap(page, ...nickLine(s));
    await waitState(page, (x) => x.gameSt === '53', 'the nickname screen');
    await page.keyboard.type('Zoë 7');
    await page.keyboard.press('Enter');
    s = await waitState(page, (x) => x.gameSt === '2' && x.nick === 'Zo%C3%AB%207', 'the nickname kept');
    // The save goes to IndexedDB in the background; the reload waits for nothing but that.
    await page.waitForFunction(() => !window.Module.vomble.syncing, null, { timeout: 10000 });
    await page.reload();
    await waitFirstFrame(page);
    s = await waitState(page, (x) => x.gameSt === '2', 'the main menu after the reload');
    assert.equal(s.nick, 'Zo%C3%AB%207');
    assert.deepEqual(page.errors, []);
  });
  await context.close();
});

test('a German browser starts in German', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'de-DE' });
  const page = await open(context, '?ads=none');
  const s = await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  assert.equal(s.lang, '4');
  await context.close();
});

test('the page stays playable when IndexedDB is unavailable', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  // As in a private window that refuses storage: indexedDB throws on first touch.
  await context.addInitScript(() => {
    Object.defineProperty(window, 'indexedDB', {
      get() { throw new DOMException('storage is blocked', 'SecurityError'); },
    });
  });
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
  await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  assert.match(await page.locator('#notice').textContent(), /plays without saving/);
  await tap(page, ...VUDI_DI);
  let s = await waitState(page, (x) => x.gameSt === '3', 'the game menu');
  await tap(page, ...play(s));
  s = await waitState(page, (x) => x.gameSt === '4', 'a round');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('the software renderer puts every changed pixel of its screen on the canvas while things move', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  await context.addInitScript(() => { window.vombleRenderDriver = 'software'; });
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
  await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  await tap(page, ...VUDI_DI);
  const s = await waitState(page, (x) => x.gameSt === '3', 'the game menu');
  await tap(page, ...play(s));
  await waitState(page, (x) => x.gameSt === '4', 'a round');
  await tilt(page, 0.12, 0.05);
  // Between two frames the canvas holds what the last frame drew: every pixel of the screen, red and
  // blue swapped, opaque. Samples apart in time show that the screen did change in between.
  let moved = 0;
  let before = null;
  for (let i = 0; i < 3; ++i) {
    await waitGameMs(page, 300);
    const r = await page.evaluate(() => {
      const [at, w, h, pitch] = Module.HEAP32.subarray(Module._vomble_web_screen() >> 2).slice(0, 4);
      const canvas = Module.canvas;
      const shown = Module.vombleCanvas2d.getImageData(0, 0, canvas.width, canvas.height).data;
      const screen = Module.HEAPU8;
      let wrong = 0;
      const rows = [];
      for (let y = 0; y < h; ++y) {
        let sum = 0;
        for (let x = 0; x < w; ++x) {
          const p = at + y * pitch + 4 * x, q = 4 * (y * w + x);
          if (shown[q] !== screen[p + 2] || shown[q + 1] !== screen[p + 1] || shown[q + 2] !== screen[p] ||
              shown[q + 3] !== 255) ++wrong;
          sum = (sum * 31 + screen[p] + 7 * screen[p + 1] + 13 * screen[p + 2]) | 0;
        }
        rows.push(sum);
      }
      return { w, h, size: [canvas.width, canvas.height], wrong, rows };
    });
    assert.deepEqual([r.w, r.h], r.size, 'the screen is the canvas size');
    assert.equal(r.wrong, 0, `${r.wrong} pixels of the canvas differ from the screen`);
    if (before) moved += r.rows.filter((v, y) => v !== before[y]).length;
    before = r.rows;
  }
  assert.ok(moved > 0, 'the round moved between the samples');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('the software renderer clearing only where its last frame drew shows what a whole clear shows', async () => {
  // The same round twice by the same script and seed, once with every clear filling the whole screen:
  // screenshots of the same frames have the same bytes.
  const script = 'tap 432 176\nwait 3\ntap 240 952\nwait 5\ntilt 0 0 -1\nwait 30\ntilt 0.12 0.05 -1\n' +
    'wait 40\nshot /tmp/a.png\nprint\nwait 25\nshot /tmp/b.png\nprint\n';
  const shots = async (whole) => {
    const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
    await context.addInitScript((w) => {
      window.vombleRenderDriver = 'software';
      if (w) window.vombleFullClears = true;
    }, whole);
    const page = await context.newPage();
    await page.route('**/clears.txt', (route) => route.fulfill({ status: 200, contentType: 'text/plain', body: script }));
    await page.goto(`${server.base}/?script=clears.txt&seed=7&fixed-dt=0.02&ads=none`);
    await page.waitForFunction(() => (window.vombleLines || []).filter((l) => l.startsWith('gameSt')).length >= 2 ||
      window.vombleError, null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.vombleError), undefined);
    const files = await page.evaluate(() => ['/tmp/a.png', '/tmp/b.png'].map((f) => Array.from(Module.FS.readFile(f))));
    await context.close();
    return files;
  };
  const [mine, whole] = [await shots(false), await shots(true)];
  assert.ok(mine[0].length > 1000 && mine[1].length > 1000, 'the screenshots were written');
  assert.notDeepEqual(mine[0], mine[1], 'the round moved between them');
  assert.ok(mine[0].every((b, i) => b === whole[0][i]) && mine[0].length === whole[0].length, 'first frame');
  assert.ok(mine[1].every((b, i) => b === whole[1][i]) && mine[1].length === whole[1].length, 'second frame');
});

test('without WebGL the software renderer draws the same menu and takes touches and clicks', async () => {
  // The menu as WebGL draws it, then as SDL's software renderer does (a phone without WebGL), at the
  // same seed: the same pictures in the same places.
  const phone = async (driver) => {
    const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
    if (driver) await context.addInitScript((d) => { window.vombleRenderDriver = d; }, driver);
    const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
    await waitState(page, (x) => x.gameSt === '2', 'the main menu');
    await waitGameMs(page, 200);
    return { context, page, drawn: await mask(page, '!(b > 200 && r < 80)') };
  };
  const gl = await phone('');
  await gl.context.close();
  const sw = await phone('software');
  const differ = gl.drawn.bits.filter((b, i) => b !== sw.drawn.bits[i]).length;
  assert.ok(count(sw.drawn) > 0.05 * sw.drawn.w * sw.drawn.h, 'icons, flag and texts are drawn');
  assert.ok(differ < 0.01 * gl.drawn.bits.length, `${differ} cells differ from WebGL's picture`);
  await tap(sw.page, ...VUDI_DI);
  const s = await waitState(sw.page, (x) => x.gameSt === '3', 'the game menu by touch');
  assert.equal(s.gameN, '1');
  assert.deepEqual(sw.page.errors, []);
  await sw.context.close();
  // A wide desktop screen with a mouse: the game's column sits between bars, so a click is mapped to it.
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, locale: 'en-US' });
  await context.addInitScript(() => { window.vombleRenderDriver = 'software'; });
  const page = await open(context, '?seed=7&fixed-dt=0.02&ads=none');
  page.mouseOnly = true;
  await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  await tap(page, ...RI_VORAVO);
  const r = await waitState(page, (x) => x.gameSt === '3', 'the game menu by click');
  assert.equal(r.gameN, '3');
  await context.close();
});
