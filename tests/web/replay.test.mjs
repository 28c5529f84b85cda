// Rounds of each of the nine games, replayed without drawing by the browser build in one page load
// (?replay=), give exactly the outcomes the native replay worker gives: the same score after the same
// frames. The rounds: the nine-game table's short bot rounds (tests/rounds, kept with VOMBLE_ROUND_DIR),
// then a bot's round of about a minute of each game (bench/verify/replay_speed_bench.cpp, kept with
// ROUNDS_DIR as bytes, here in base64url), where rules that drift apart have time to show it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { launchChromium } from './chromium.mjs';
import { PHONE } from './game_page.mjs';
import { startRecordServer } from './records_server.mjs';

const WEB = process.env.VOMBLE_WEB_DIR;
const REPLAY = process.env.VOMBLE_REPLAY;
const ROUNDS = readFileSync(new URL('./nine_games.txt', import.meta.url), 'utf8');

let server;
let browser;

before(async () => {
  assert.ok(WEB && REPLAY, 'VOMBLE_WEB_DIR and VOMBLE_REPLAY name the builds');
  server = await startRecordServer({ web: WEB });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The native worker's answers, one request per round.
function nativeAnswers() {
  const lines = ROUNDS.split('\n');
  const requests = [];
  for (let i = 0; i + 2 < lines.length; i += 3) {
    const bytes = Buffer.from(lines[i + 2], 'base64url');
    requests.push(Buffer.from(`${bytes.length}\n`), bytes);
  }
  return execFileSync(REPLAY, [], { input: Buffer.concat(requests), encoding: 'utf8',
    stdio: ['pipe', 'pipe', 'ignore'] }).trim().split('\n');
}

test('the nine games replay in Chromium to the scores the native worker gives', async () => {
  const native = nativeAnswers();
  assert.equal(native.length, 18);
  native.forEach((line, i) => assert.match(line, new RegExp(`^ok ${(i % 9) + 1} \\d+ \\d+ \\d+$`),
    `round ${i + 1} replays natively (a round made under older rules must be made again)`));

  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await context.newPage();
  await page.route('**/nine_games.txt', (route) => route.fulfill({
    status: 200, contentType: 'text/plain; charset=utf-8', body: ROUNDS,
  }));
  await page.goto(`${server.base}/?replay=nine_games.txt&ads=none`);
  await page.waitForFunction(() => window.vombleError || (window.vombleLines || []).includes('replay done'),
    null, { timeout: 30000 });
  assert.equal(await page.evaluate(() => window.vombleError), undefined);
  const browserAnswers = (await page.evaluate(() => window.vombleLines))
    .filter((l) => l.startsWith('replay ') && l !== 'replay done').map((l) => l.substring(7));
  assert.deepEqual(browserAnswers, native);
  await context.close();
});
