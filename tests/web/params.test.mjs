// URL parameters of the browser build, one table: each mirrors its command-line option, a bad one stops
// the page with a message on it and in the console, and an input script given by URL prints the very
// state lines the desktop build prints for the same script, seed and screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium } from './chromium.mjs';
import { state, waitState, PHONE } from './game_page.mjs';
import { startRecordServer } from './records_server.mjs';

// The game menu of the fourth icon, a round started, and the state printed on the way.
const SCRIPT = 'wait 5\nprint\ntap 336 176\nwait 3\nprint\ntap 240 952\nwait 40\nprint\n';

let site;
let server;
let browser;

before(async () => {
  // The build with two scripts beside it, in a folder of the test's own.
  site = mkdtempSync(join(tmpdir(), 'vomble-params-'));
  cpSync(process.env.VOMBLE_WEB_DIR, site, { recursive: true });
  writeFileSync(join(site, 'walk.txt'), SCRIPT);
  writeFileSync(join(site, 'bad.txt'), 'wait 5\nhop 1 2\n');
  server = await startRecordServer({ web: site });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (site) rmSync(site, { recursive: true, force: true });
});

const cases = [
  { query: '?seed=abc', error: /^seed: expected a non-negative integer, got 'abc'$/ },
  { query: '?fixed-dt=5', error: /^fixed-dt: expected seconds from 0\.0001 to 1, got '5'$/ },
  { query: '?ads=loud', error: /^ads: expected house, none or fail, got 'loud'$/ },
  { query: '?lang=x', error: /^lang: expected a language code, got 'x'$/ },
  { query: '?records=ftp://x/', error: /^records: expected an http:\/\/ or https:\/\/ URL/ },
  { query: '?frames=3', error: /^unknown URL parameter 'frames' \(known: seed, lang, fixed-dt, script/ },
  { query: '?seed=1&seed=2', error: /^URL parameter 'seed' is given twice$/ },
  { query: '?script=missing.txt', error: /^cannot load script '.*\/missing\.txt': HTTP 404$/ },
  { query: '?script=https://example.com/walk.txt', error: /^script: 'https:\/\/example\.com\/walk\.txt' is not on this site$/ },
  { query: '?script=bad.txt', error: /^script: \/page\/bad\.txt: script line 2: unknown command 'hop'$/ },
  { query: '?lang=de&ads=none', state: { gameSt: '2', lang: '4' } },
  { query: '?lang=pt&seed=5&device-id=abc&records=http://127.0.0.1:1/', state: { gameSt: '2', lang: '0' } },
];

test('URL parameters', async (t) => {
  for (const c of cases) {
    await t.test(c.query, async () => {
      const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
      const page = await context.newPage();
      const consoleErrors = [];
      page.on('console', (m) => { if (m.type() === 'error') consoleErrors.push(m.text()); });
      await page.goto(`${server.base}/${c.query}`);
      await page.waitForFunction(() => window.vombleFirstFrameMs !== undefined || window.vombleError, null,
        { timeout: 30000 });
      const error = await page.evaluate(() => window.vombleError);
      if (c.error) {
        assert.match(error ?? '', c.error);
        const shown = await page.locator('#status');
        assert.ok(await shown.isVisible());
        assert.equal(await shown.textContent(), `Vomble cannot start:\n${error}`);
        assert.ok(consoleErrors.includes(`vomble: ${error}`), consoleErrors.join('\n'));
        assert.equal(await page.evaluate(() => window.vombleFirstFrameMs), undefined, 'no frame ran');
      } else {
        assert.equal(error, undefined);
        const s = await waitState(page, (x) => x.gameSt === c.state.gameSt, 'the main menu');
        for (const [k, v] of Object.entries(c.state)) assert.equal(s[k], v, k);
      }
      await context.close();
    });
  }
});

test('a script by URL prints what the desktop prints', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await context.newPage();
  const printed = [];
  page.on('console', (m) => { if (m.text().startsWith('gameSt=')) printed.push(m.text()); });
  await page.goto(`${server.base}/?script=walk.txt&seed=11&fixed-dt=0.02&ads=none`);
  await waitState(page, () => printed.length >= 3, 'three printed lines', 30000);
  await context.close();

  const data = mkdtempSync(join(tmpdir(), 'vomble-desktop-'));
  writeFileSync(join(data, 'walk.txt'), `${SCRIPT}quit\n`);
  const out = execFileSync(process.env.VOMBLE_DESKTOP, ['--headless', '--window', '780x1688', '--lang', 'en',
    '--seed', '11', '--fixed-dt', '0.02', '--ads', 'none', '--data-dir', join(data, 'd'),
    '--script', join(data, 'walk.txt')], { encoding: 'utf8' });
  rmSync(data, { recursive: true, force: true });
  const desktop = out.split('\n').filter((l) => l.startsWith('gameSt='));
  assert.equal(desktop.length, 3, out);
  assert.deepEqual(printed.slice(0, 3), desktop);
  assert.match(printed[2], /^gameSt=4 gameN=\d /);
});
