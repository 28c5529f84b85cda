// Helpers for the browser build's tests: the game's state line, touches and tilt in logical units, and
// pixels of a screenshot read back in the page.

// A phone as the browser tests hold it, and logical places on it with seed 7 (the grid's order follows the
// seed): two games' icons, Back, and Play on a game's menu of height H.
export const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
export const VUDI_DI = [432, 176];
export const RI_VORAVO = [144, 272];
export const BACK = [456, 24];
export const play = (s) => [240, Number(s.H) - 72];

// The `print` state line of the running game as an object of strings.
export async function state(page) {
  const line = await page.evaluate(() => (window.vombleState ? window.vombleState() : ''));
  return Object.fromEntries(line.split(' ').filter(Boolean).map((kv) => kv.split('=')));
}

export async function waitState(page, pred, what, timeout = 20000) {
  const end = Date.now() + timeout;
  let last = {};
  while (Date.now() < end) {
    last = await state(page);
    if (last.gameSt !== undefined && pred(last)) return last;
    await page.waitForTimeout(50);
  }
  throw new Error(`timed out waiting for ${what}; last state ${JSON.stringify(last)}`);
}

// Waits until the game's clock has moved on by ms (the fixed frame clock, so this counts frames).
export async function waitGameMs(page, ms) {
  const start = Number((await state(page)).timeMs);
  await waitState(page, (s) => Number(s.timeMs) >= start + ms, `${ms} ms of game time`);
}

export async function waitFirstFrame(page) {
  await page.waitForFunction(() => window.vombleFirstFrameMs !== undefined || window.vombleError, null,
    { timeout: 30000 });
  const error = await page.evaluate(() => window.vombleError);
  if (error) throw new Error(`the page reports: ${error}`);
}

// Where logical (x, y) is on the page: 480 units across, y from the top of the usable area (dy above
// it), in the game's column, which is narrower than the canvas on a screen too short for the layouts.
export async function pagePoint(page, x, y) {
  const s = await state(page);
  const box = await page.locator('#canvas').boundingBox();
  const H = Number(s.H), dy = Number(s.dy);
  const w = Math.min(box.width, (box.height * 480) / (H + dy));
  return [box.x + (box.width - w) / 2 + (x * w) / 480, box.y + ((y + dy) * box.height) / (H + dy)];
}

// A finger on logical (x, y), or the mouse on a page a test marked mouseOnly (a desktop without touch).
export async function tap(page, x, y) {
  const [px, py] = await pagePoint(page, x, y);
  if (page.mouseOnly) {
    await page.mouse.click(px, py);
  } else {
    await page.touchscreen.tap(px, py);
  }
}

// A DeviceMotion event for the acceleration the game should read, in g (face up: 0, 0, -1). Browsers
// that follow the W3C report the opposite sign in m/s².
export async function tilt(page, x, y, z = -1) {
  await page.evaluate(([ax, ay, az]) => {
    window.dispatchEvent(new DeviceMotionEvent('devicemotion', {
      accelerationIncludingGravity: { x: ax, y: ay, z: az }, interval: 16,
    }));
  }, [-x * 9.80665, -y * 9.80665, -z * 9.80665]);
}

// A mask of the pixels of a screenshot that pred accepts, on a grid of cell CSS pixels, read in the page.
export async function mask(page, pred, cell = 4) {
  const png = (await page.screenshot()).toString('base64');
  return page.evaluate(async ([b64, predSrc, step]) => {
    const img = new Image();
    img.src = `data:image/png;base64,${b64}`;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const test = new Function('r', 'g', 'b', `return (${predSrc});`);
    const scale = img.width / window.innerWidth;
    const w = Math.floor(window.innerWidth / step), h = Math.floor(window.innerHeight / step);
    const bits = [];
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const i = (Math.floor((y + 0.5) * step * scale) * c.width + Math.floor((x + 0.5) * step * scale)) * 4;
        bits.push(test(d[i], d[i + 1], d[i + 2]) ? 1 : 0);
      }
    }
    return { w, h, bits, cell: step };
  }, [png, pred, cell]);
}

// The horizontal shift (CSS pixels, wrapping around) that lays mask a best onto mask b.
export function shiftBetween(a, b, limit = 200) {
  let best = 0, bestScore = -1;
  const r = Math.floor(limit / a.cell);
  for (let dx = -r; dx <= r; ++dx) {
    let score = 0;
    for (let y = 0; y < a.h; ++y) {
      for (let x = 0; x < a.w; ++x) {
        if (a.bits[y * a.w + x] && b.bits[y * a.w + ((x + dx + a.w) % a.w)]) ++score;
      }
    }
    if (score > bestScore) {
      bestScore = score;
      best = dx;
    }
  }
  return best * a.cell;
}

export function count(m) {
  return m.bits.reduce((n, v) => n + v, 0);
}
