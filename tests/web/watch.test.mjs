// A round recorded in the desktop game is watched in Chromium through /?watch=<id> and ends on the score
// the desktop game and the replay worker give it: the rules compute the same numbers in the browser.
// "Raro Diz" is the round: its aim and bounces go through sin, cos and atan2.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchChromium } from './chromium.mjs';
import { waitFirstFrame, waitState, PHONE } from './game_page.mjs';
import { startRecordServer } from './records_server.mjs';

const WEB = process.env.VOMBLE_WEB_DIR;
const DESKTOP = process.env.VOMBLE_DESKTOP;
const REPLAY = process.env.VOMBLE_REPLAY;

let server;
let browser;
let dir;

before(async () => {
  assert.ok(WEB && DESKTOP && REPLAY, 'VOMBLE_WEB_DIR, VOMBLE_DESKTOP and VOMBLE_REPLAY name the builds');
  dir = mkdtempSync(join(tmpdir(), 'vomble-watch-'));
  server = await startRecordServer({ web: WEB });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// "Raro Diz" from the main menu (seed 7), Play, then shots at varying points until the round ends.
function playOnDesktop() {
  let script = 'wait 5\ntap 336 300\nwait 3\ntap 240 952\nwait 5\n';
  for (let i = 1; i <= 40; ++i) script += `tap ${60 + ((i * 37) % 360)} ${200 + ((i * 53) % 600)}\nwait 17\n`;
  script += 'print\n';
  writeFileSync(join(dir, 'play.txt'), script);
  const out = execFileSync(DESKTOP, ['--headless', '--seed', '7', '--fixed-dt', '0.02', '--ads', 'none',
    '--lang', 'en', '--data-dir', join(dir, 'data'), '--script', join(dir, 'play.txt'),
    '--round-out', join(dir, 'round.txt')], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const shown = Object.fromEntries(out.trim().split(' ').map((kv) => kv.split('=')));
  return { shown, text: readFileSync(join(dir, 'round.txt'), 'utf8') };
}

test('a round recorded on the desktop is watched in Chromium to the same score', async () => {
  const { shown, text } = playOnDesktop();
  const [, game, code] = text.split('\n');
  assert.equal(game, '5');
  assert.equal(shown.gameOver, '1', 'the desktop round ended');
  const bytes = Buffer.from(code, 'base64url');
  const answer = execFileSync(REPLAY, [], {
    input: Buffer.concat([Buffer.from(`${bytes.length}\n`), bytes]), encoding: 'utf8',
    stdio: ['pipe', 'pipe', 'ignore'],
  }).trim().split(' ');
  assert.equal(answer[0], 'ok', answer.join(' '));
  assert.equal(answer[2], shown.score, 'the replay worker gives the score the player was shown');

  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await context.newPage();
  // The page asks the server that serves it for the round, as a ranking's watch link makes it.
  await page.route('**/round/r5', (route) => route.fulfill({
    status: 200, contentType: 'text/plain; charset=utf-8', body: `Ann\n5\n${code}\n`,
  }));
  await page.goto(`${server.base}/?watch=r5&fixed-dt=0.02&ads=none`);
  await waitFirstFrame(page);
  const s = await waitState(page, (x) => x.watch === 'done', 'the end of the watched round', 30000);
  assert.equal(s.gameN, '5');
  assert.equal(s.score, shown.score, 'the browser gives the score the player was shown');
  await context.close();
});
