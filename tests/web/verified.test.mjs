// A round played by touch in the browser build reaches the native record server, which replays its record
// and ranks the score; the same record with one input more, or sent with another score, is refused with
// its reason.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { launchChromium } from './chromium.mjs';
import { state, tap, waitFirstFrame, waitGameMs, waitState, PHONE, RI_VORAVO, play } from './game_page.mjs';
import { startRecordServer } from './records_server.mjs';

const WEB = process.env.VOMBLE_WEB_DIR;
const ROUND_EDIT = process.env.VOMBLE_ROUND_EDIT;
// "RI Voravo" with seed 7: a tap switches the base's colour, and a block of the other colour ends the round.

let server;
let browser;

before(async () => {
  assert.ok(WEB, 'VOMBLE_WEB_DIR names the browser build (make web: build-web/)');
  assert.ok(ROUND_EDIT, 'VOMBLE_ROUND_EDIT names the round-edit helper');
  server = await startRecordServer({ web: WEB, verified: true });
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function setrec(fields) {
  const r = await fetch(`${server.base}/setrec.php`, { method: 'POST', body: new URLSearchParams(fields) });
  return { status: r.status, text: await r.text() };
}

test('a round played by touch is replayed by the server, ranked, and no other score or input passes', async () => {
  const context = await browser.newContext({ ...PHONE, locale: 'en-US' });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const sent = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/setrec.php')) sent.push(r.postData());
  });
  await page.goto(`${server.base}/?seed=7&fixed-dt=0.02&ads=none`);
  await waitFirstFrame(page);
  await waitState(page, (x) => x.gameSt === '2', 'the main menu');
  await tap(page, ...RI_VORAVO);
  const menu = await waitState(page, (x) => x.gameSt === '3' && x.gameN === '3', 'the menu of game 3');
  await tap(page, ...play(menu));
  await waitState(page, (x) => x.gameSt === '4', 'the round');
  // Played: the base changes colour twice while the first block falls.
  for (let i = 0; i < 2; ++i) {
    await waitGameMs(page, 100);
    await tap(page, 240, Number(menu.H) / 2);
  }
  const over = await waitState(page, (x) => x.gameOver === '1', 'its game over', 60000);

  let ranking = '';
  const ranked = new RegExp(`^${over.score},User\\d{5};2$`, 'm');
  for (let i = 0; i < 200 && !ranked.test(ranking); ++i) {
    ranking = await server.getrec(3);
    await page.waitForTimeout(50);
  }
  assert.match(ranking, ranked, 'the replayed score is ranked under the web device code');
  assert.equal(sent.length, 1, 'one offer, taken');
  const form = Object.fromEntries(new URLSearchParams(sent[0]));
  assert.deepEqual(Object.keys(form), ['cod', 'uid', 'val', 'txt', 'round']);
  assert.equal(form.val, over.score);
  assert.match(form.round, /^[A-Za-z0-9_-]+$/, 'base64url without padding');

  const edited = execFileSync(ROUND_EDIT, ['240', '500'], { input: form.round }).toString().trim();
  assert.notEqual(edited, form.round);
  const refusals = [
    { what: 'another score', fields: { ...form, val: String(Number(form.val) + 1) }, reason: /score-differs/ },
    // The extra tap turns the base for the whole round: another score, or a round that outlasts its record.
    { what: 'one input more', fields: { ...form, round: edited }, reason: /^error: round refused \((score-differs|unplayable|too-long)\)/ },
    { what: 'no record', fields: { cod: form.cod, uid: form.uid, val: form.val, txt: form.txt }, reason: /record of the round is required/ },
    { what: 'a broken record', fields: { ...form, round: form.round.slice(0, 12) }, reason: /malformed/ },
  ];
  for (const r of refusals) {
    const got = await setrec(r.fields);
    assert.ok(got.status >= 400 && got.status < 500, `${r.what}: ${got.status} ${got.text}`);
    assert.match(got.text, r.reason, r.what);
  }
  assert.equal(await server.getrec(3), ranking, 'the ranking is as it was');
  assert.equal((await state(page)).gameSt, '4');
  assert.deepEqual(errors, []);
  await context.close();
});
