// Chromium from the system package, driven through playwright-core: the one way every browser test starts
// a browser. Headless; the sandbox is switched off only when running as root, where Chromium refuses it.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';
import { chromium } from 'playwright-core';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH ?? '').split(delimiter)) {
      const candidate = join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not in this folder
      }
    }
  }
  throw new Error('chromium is not on PATH; scripts/setup installs it');
}

export async function launchChromium({ args = [] } = {}) {
  // Nothing of Chromium's own reaches beyond loopback: no updates, sync, metrics or field trials.
  const flags = ['--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps', '--disable-domain-reliability',
    '--disable-breakpad', '--no-pings', '--no-first-run', '--metrics-recording-only',
    '--disable-features=MediaRouter,OptimizationHints,Translate,AutofillServerCommunication', ...args];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return chromium.launch({ executablePath: findChromium(), headless: true, args: flags });
}
