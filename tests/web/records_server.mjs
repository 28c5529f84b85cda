// A real vomble-records on a loopback port with a fresh SQLite file, for browser tests of its pages.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// Stored codes of game 1 and their forms as the game sends them (byte 5 - 1, byte 12 + 1).
export const WRITE_CODE_SENT = 'WWWWWVWWWWWWXWWW';
export const READ_CODE_SENT = 'RRRRRQRRRRRRSRRR';

// Codes of every other game number the codes file holds (codes/access_codes.h's kMaxGame) beside game 1's,
// all distinct: "<game> <read> <write>" as the codes file holds them.
const MAX_GAME = Number(
  readFileSync(new URL('../../codes/access_codes.h', import.meta.url), 'utf8').match(/kMaxGame = (\d+);/)[1]);
export function codeOf(kind, game) {
  return (kind === 'read' ? 'R' : 'W').repeat(14) + String(game).padStart(2, '0');
}
export function sentCode(stored) {
  const b = [...stored].map((c) => c.charCodeAt(0));
  b[12] += 1;
  b[5] -= 1;
  return String.fromCharCode(...b);
}

// web: a directory to serve with --web (the browser build). port and dir start it again where a stopped
// one was kept (stop({ keep: true })): the same address and database, as a server coming back.
// verified: rank only scores that come with a record the server replays (the default policy); without
// it the server also takes scores without records, as the older clients send them.
export async function startRecordServer({ web, port: wanted = 0, dir: kept, verified = false } = {}) {
  const binary = process.env.VOMBLE_RECORDS;
  if (!binary) throw new Error('VOMBLE_RECORDS names the vomble-records binary');
  const dir = kept ?? mkdtempSync(join(tmpdir(), 'vomble-web-'));
  let codes = '1 RRRRRRRRRRRRRRRR WWWWWWWWWWWWWWWW\n';
  for (let g = 2; g <= MAX_GAME; ++g) codes += `${g} ${codeOf('read', g)} ${codeOf('write', g)}\n`;
  writeFileSync(join(dir, 'codes.txt'), codes);
  const args = ['--listen', `127.0.0.1:${wanted}`, '--db', join(dir, 'r.db'), '--codes', join(dir, 'codes.txt'),
    '--rate-addr', '0', '--rate-uid', '0', '--fresh-burst', '0'];
  if (web) args.push('--web', web);
  if (!verified) args.push('--accept-unverified');
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  // A test or benchmark that dies on an error takes its server with it.
  const reap = () => child.kill('SIGTERM');
  process.once('exit', reap);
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
    port,
    dir,
    // The ranking reply of a game, as the game reads it.
    async getrec(game) {
      const cod = sentCode(game === 1 ? 'RRRRRRRRRRRRRRRR' : codeOf('read', game));
      const r = await fetch(`${base}/getrec.php`, { method: 'POST', body: new URLSearchParams({ cod, qty: '20', typ: 'dwma' }) });
      return r.text();
    },
    async setrec(uid, val, txt) {
      const body = new URLSearchParams({ cod: WRITE_CODE_SENT, uid: String(uid), val: String(val), txt });
      const r = await fetch(`${base}/setrec.php`, { method: 'POST', body });
      return r.status;
    },
    async stop({ keep = false } = {}) {
      process.removeListener('exit', reap);
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await exited;
      }
      if (!keep) rmSync(dir, { recursive: true, force: true });
    },
  };
}
