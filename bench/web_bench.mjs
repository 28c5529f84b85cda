// The browser build against its targets, in headless Chromium on loopback (scripts/bench-web): the time
// from navigation to the first main-menu frame and the bytes transferred before it (as served,
// compressed), then the cost of a frame's work in wasm beside the desktop build's for the same states,
// reached by the same input script, seed and screen (780 x 1688), measured in the same run.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchChromium } from '../tests/web/chromium.mjs';
import { startRecordServer } from '../tests/web/records_server.mjs';

const RUNS = 5;
const FRAMES = 300;
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true, locale: 'en-US' };
// Seed 7 puts "Vudi Di" at the fifth icon, "Dizi Vedered" at the third, "Vuzod Idarido" at the sixth.
const STATES = [
  { name: 'main menu', script: 'wait 1\n', skip: 30 },
  { name: '1 Vudi Di: a round, tilted', script: 'tap 432 176\nwait 3\ntap 240 952\nwait 5\ntilt 0 0 -1\nwait 30\ntilt 0.12 0.05 -1\n', skip: 80 },
  { name: '8 Vuzod Idarido: a round', script: 'tap 48 272\nwait 3\ntap 240 952\n', skip: 60 },
  { name: '9 Dizi Vedered: a round', script: 'tap 240 176\nwait 3\ntap 240 952\n', skip: 60 },
];

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');

const site = mkdtempSync(join(tmpdir(), 'vomble-bench-web-'));
cpSync(process.env.VOMBLE_WEB_DIR, site, { recursive: true });
STATES.forEach((s, i) => writeFileSync(join(site, `bench-${i}.txt`), s.script));
const server = await startRecordServer({ web: site });
const browser = await launchChromium();
process.once('exit', () => rmSync(site, { recursive: true, force: true }));
console.log(`machine: load average ${load()} at the start`);

// ---- first frame ----
const firsts = [];
const bytes = [];
let renderer = '';
for (let i = 0; i < RUNS; ++i) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  await page.goto(`${server.base}/?ads=none`);
  await page.waitForFunction(() => window.vombleFirstFrameMs !== undefined, null, { timeout: 30000 });
  const r = await page.evaluate(() => {
    const t = window.vombleFirstFrameMs;
    const nav = performance.getEntriesByType('navigation')[0];
    let sum = nav.transferSize;
    for (const e of performance.getEntriesByType('resource')) if (e.responseEnd <= t) sum += e.transferSize;
    const gl = typeof GL !== 'undefined' && GL.currentContext;
    return { t, sum, renderer: gl ? `WebGL ${gl.version}` : 'canvas 2D (SDL software renderer)' };
  });
  firsts.push(r.t);
  bytes.push(r.sum);
  renderer = r.renderer;
  await context.close();
}

// ---- frame costs ----
// Each state in wasm twice: with WebGL, as phones draw it (the pixels are filled by the GPU process, so
// the frame's work is only the draw calls), and with SDL's software renderer, the one the desktop's
// headless build uses, so both sides do the same work.
async function webCosts(i, s, driver) {
  const context = await browser.newContext(PHONE);
  if (driver) await context.addInitScript((d) => { window.vombleRenderDriver = d; }, driver);
  const page = await context.newPage();
  await page.goto(`${server.base}/?script=bench-${i}.txt&seed=7&fixed-dt=0.02&ads=none`);
  await page.waitForFunction((n) => window.vombleFrameCosts && window.vombleFrameCosts().length >= n,
    s.skip + FRAMES, { timeout: 120000, polling: 500 });
  const costs = (await page.evaluate(() => window.vombleFrameCosts())).slice(s.skip, s.skip + FRAMES).map((v) => v * 1000);
  const isolated = await page.evaluate(() => window.crossOriginIsolated);
  await context.close();
  return { costs, isolated };
}
const rows = [];
let isolated = false;
for (const [i, s] of STATES.entries()) {
  const gl = await webCosts(i, s, '');
  const sw = await webCosts(i, s, 'software');
  isolated = gl.isolated;
  const file = join(site, `bench-${i}.txt`);
  rmSync('/tmp/vomble-bench', { recursive: true, force: true });
  const out = execFileSync(process.env.VOMBLE_BENCH, ['--benchmark_filter=BM_ScriptedFrames', '--benchmark_format=json'], {
    encoding: 'utf8',
    env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy', VOMBLE_BENCH_SCREEN: '780x1688',
      VOMBLE_BENCH_SCRIPT: file, VOMBLE_BENCH_SKIP: String(s.skip), VOMBLE_BENCH_FRAMES: String(FRAMES) },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const desk = JSON.parse(out).benchmarks.find((b) => b.name.startsWith('BM_ScriptedFrames'));
  rows.push({ name: s.name, gl: median(gl.costs), sw: median(sw.costs), swMax: Math.max(...sw.costs),
    desk: desk.frame_median_us, deskMax: desk.frame_max_us });
}
await browser.close();
await server.stop();
rmSync(site, { recursive: true, force: true });

const ms = (v) => `${v.toFixed(0)} ms`;
const us = (v) => (v >= 1000 ? `${(v / 1000).toFixed(2)} ms` : `${v.toFixed(0)} µs`);
const kb = (v) => `${(v / 1048576).toFixed(2)} MB`;
console.log(`\nheadless Chromium ${browser.version?.() ?? ''}, phone viewport 390 x 844 at 2x (780 x 1688 pixels), loopback, no cache; renderer ${renderer}`);
console.log('\n| browser build | median | worst | target | met |');
console.log('|---|---|---|---|---|');
console.log(`| navigation to the first main-menu frame (${RUNS} loads) | ${ms(median(firsts))} | ${ms(Math.max(...firsts))} | ≤ 3 s | ${Math.max(...firsts) <= 3000 ? 'yes' : '**no**'} |`);
console.log(`| bytes transferred before it, as served | ${kb(median(bytes))} | ${kb(Math.max(...bytes))} | ≤ 6 MB | ${Math.max(...bytes) <= 6 * 1048576 ? 'yes' : '**no**'} |`);
console.log(`\nframe work per frame, 780 x 1688, ${FRAMES} frames after the script reached the state; the page's clock is ${isolated ? 'precise (cross-origin isolated)' : 'coarsened to 0.1 ms'}`);
console.log('\n| state (same script, seed 7) | wasm, WebGL median | wasm, software renderer median | its worst | desktop (software) median | desktop worst | software wasm ÷ desktop | ≤ 2× |');
console.log('|---|---|---|---|---|---|---|---|');
for (const r of rows) {
  const ratio = r.sw / r.desk;
  console.log(`| ${r.name} | ${us(r.gl)} | ${us(r.sw)} | ${us(r.swMax)} | ${us(r.desk)} | ${us(r.deskMax)} | ${ratio.toFixed(2)} | ${ratio <= 2 ? 'yes' : '**no**'} |`);
}
console.log(`\nmachine: load average ${load()} at the end`);
