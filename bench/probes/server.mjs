// The probes' server: PROGRAM on a fresh data folder, until stop() kills it and removes the
// folder. Resolves once the session URL is printed.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export async function startServer(program, { stderr = 'inherit' } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'duneglass-probe-'));
  const child = spawn(program, ['--no-browser', '--port', '0', '--data-dir', dir], {
    stdio: ['ignore', 'pipe', stderr],
  });
  // A probe that dies (a closed pipe on its output, say) takes its server with it.
  process.on('exit', () => child.kill('SIGKILL'));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    child.on('exit', () => reject(new Error('the server ended before announcing its URL')));
  });
  const [, port, token] = /127\.0\.0\.1:(\d+)\/\?token=(.*)$/.exec(url);
  return {
    port: Number(port),
    token,
    host: `127.0.0.1:${port}`,
    pid: child.pid,
    stop() {
      child.kill('SIGKILL');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
