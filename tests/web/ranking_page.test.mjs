// The ranking page in a real Chromium: names that are markup or script show as the very text the player
// typed, add no element to the page and run nothing, with the page's security headers and without them.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchChromium } from './chromium.mjs';
import { startRecordServer } from './records_server.mjs';

// Every one fits the 32 bytes a name keeps and holds neither ',' nor ';', so it is stored as it is.
const HOSTILE = [
  '<script>alert(1)</script>',
  '<img src=x onerror=alert(2)>',
  '<svg onload=alert(3)>',
  '"><b id=bold>bold</b>',
  '</td></tr></table><h1>X</h1>',
  '<style>*{display:none}</style>',
  "'><iframe src=javascript:1>",
  '&lt&gt&amp&quot entities',
];

let server;
let browser;

before(async () => {
  server = await startRecordServer();
  for (const [i, name] of HOSTILE.entries()) {
    assert.equal(await server.setrec(i + 1, 250 - i, `${name};${i % 3}`), 200, name);
  }
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// Opens a page, records every dialog, error and request it makes, and reads the rendered board.
async function look(open) {
  const page = await browser.newPage({ viewport: { width: 390, height: 844 } });
  const ran = [];
  page.on('dialog', async (d) => {
    ran.push(`dialog ${d.message()}`);
    await d.dismiss();
  });
  page.on('pageerror', (e) => ran.push(`error ${e.message}`));
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await open(page);
  await page.waitForLoadState('load');
  const seen = await page.evaluate(() => ({
    names: [...document.querySelectorAll('td.name')].map((td) => td.textContent),
    nameChildren: [...document.querySelectorAll('td.name')].map((td) => td.children.length),
    rows: document.querySelectorAll('tbody tr').length,
    scripts: document.scripts.length,
    imgs: document.images.length,
    iframes: document.querySelectorAll('iframe').length,
    styles: document.querySelectorAll('style').length,
    h1: [...document.querySelectorAll('h1')].map((h) => h.textContent),
    bold: document.getElementById('bold'),
    tableShown: getComputedStyle(document.querySelector('table')).display,
  }));
  await page.close();
  return { seen, ran, requests };
}

function checkBoard({ seen, ran }) {
  assert.deepEqual(seen.names, HOSTILE);
  assert.deepEqual(seen.nameChildren, HOSTILE.map(() => 0));
  assert.equal(seen.rows, HOSTILE.length);
  assert.equal(seen.scripts, 0);
  assert.equal(seen.imgs, 0);
  assert.equal(seen.iframes, 0);
  assert.equal(seen.styles, 1);
  assert.deepEqual(seen.h1, ['Vudi Di']);
  assert.equal(seen.bold, null);
  assert.equal(seen.tableShown, 'table');
  assert.deepEqual(ran, []);
}

test('hostile names on the served page are text and nothing of them runs', async () => {
  const result = await look((page) => page.goto(`${server.base}/ranking/1?p=a`));
  checkBoard(result);
  // Nothing but the page itself is fetched: no image, frame or script a name could have asked for.
  assert.deepEqual(result.requests, [`${server.base}/ranking/1?p=a`]);
});

test('the markup alone is safe too, without the security headers that back it', async () => {
  const html = await (await fetch(`${server.base}/ranking/1?p=a`)).text();
  const result = await look((page) => page.setContent(html));
  checkBoard(result);
});

test('the period links lead to each board, the default is today', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${server.base}/ranking/1`);
  assert.match(await page.locator('caption').textContent(), /^Today, \d{4}-\d{2}-\d{2}$/);
  await page.getByRole('link', { name: 'Mon' }).click();
  await page.waitForURL(/\?p=m$/);
  assert.match(await page.locator('caption').textContent(), /^This month, \d{4}-\d{2}$/);
  assert.equal(await page.locator('nav a[aria-current="page"]').textContent(), 'Mon');
  if (process.env.VOMBLE_SHOTS) await page.screenshot({ path: `${process.env.VOMBLE_SHOTS}/ranking-page.png` });
  await page.close();
});

test('pages of fifty follow each other, the day link names its day, and no uid shows', async () => {
  const uid = 7000000000000000000n;
  for (let i = 0; i < 52; ++i) assert.equal(await server.setrec(uid + BigInt(i), 100 - i, `Many ${i};0`), 200);
  const page = await browser.newPage({ viewport: { width: 390, height: 844 } });
  await page.goto(`${server.base}/ranking/1?p=d`);
  const ranks = () => page.locator('td.rank').allTextContents();
  assert.equal((await ranks()).length, 50);
  await page.getByRole('link', { name: /^Places 51/ }).click();
  await page.waitForURL(/\?p=d&page=2$/);
  assert.deepEqual(await ranks(), Array.from({ length: 60 - 50 }, (_, i) => String(51 + i)));
  assert.equal(await page.locator('a[rel="next"]').count(), 0);
  const html = await page.content();
  assert.doesNotMatch(html, /7000000000000/);
  await page.getByRole('link', { name: /Places 1\u201350/ }).click();
  await page.waitForURL(/\?p=d$/);
  // The shared link names today's date and opens the same board.
  const shared = await page.locator('.share a').getAttribute('href');
  assert.match(shared, /^\/ranking\/1\?p=d&on=\d{4}-\d{2}-\d{2}$/);
  await page.goto(`${server.base}${shared}`);
  assert.equal((await ranks()).length, 50);
  await page.close();
});
