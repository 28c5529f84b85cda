// A real vomble-records on a loopback port with a fresh SQLite file, for browser tests of its pages.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Stored codes of game 1 and their forms as the game sends them (byte 5 - 1, byte 12 + 1).
export const WRITE_CODE_SENT = 'WWWWWVWWWWWWXWWW';
export const READ_CODE_SENT = 'RRRRRQRRRRRRSRRR';

export async function startRecordServer() {
  const binary = process.env.VOMBLE_RECORDS;
  if (!binary) throw new Error('VOMBLE_RECORDS names the vomble-records binary');
  const dir = mkdtempSync(join(tmpdir(), 'vomble-web-'));
  writeFileSync(join(dir, 'codes.txt'), '1 RRRRRRRRRRRRRRRR WWWWWWWWWWWWWWWW\n');
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--db', join(dir, 'r.db'), '--codes',
    join(dir, 'codes.txt'), '--rate-addr', '0', '--rate-uid', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('vomble-records did not start')), 10000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^listening 127\.0\.0\.1:(\d+)$/m.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.on('exit', (code) => reject(new Error(`vomble-records exited with ${code}`)));
  });
  const base = `http://127.0.0.1:${port}`;
  return {
    base,
    async setrec(uid, val, txt) {
      const body = new URLSearchParams({ cod: WRITE_CODE_SENT, uid: String(uid), val: String(val), txt });
      const r = await fetch(`${base}/setrec.php`, { method: 'POST', body });
      return r.status;
    },
    async stop() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
