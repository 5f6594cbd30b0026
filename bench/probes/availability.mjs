// Availability probes: starts PROGRAM on a fresh data folder for each probe and measures how
// slow, silent and hostile clients affect everyone else, and how the HTTP edge cases are
// answered. Prints one line of figures per probe.
//
//   node bench/probes/availability.mjs build/duneglass [--gen build/duneglass_gen] [probe ...]
//
// Probes: half_head trickle non_reader load edges (all when none is named).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startServer as startProbeServer } from './server.mjs';

const args = process.argv.slice(2);
const program = args.shift();
let generator = path.join(path.dirname(program), 'duneglass_gen');
const gi = args.indexOf('--gen');
if (gi >= 0) [, generator] = args.splice(gi, 2);
const chosen = args.length ? args : ['half_head', 'trickle', 'non_reader', 'load', 'edges'];

const TINY_CSV =
  'date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n' +
  '2026-01-01,A-1,100,10,50,24\n2026-01-02,A-1,90,12,45,20\n';

const startServer = () => startProbeServer(program);

function head(s, method, target, extra = []) {
  const lines = [`${method} ${target} HTTP/1.1`, `Host: ${s.host}`, `X-KLVR-Token: ${s.token}`];
  return lines.concat(extra).join('\r\n') + '\r\n\r\n';
}

// One connection: sends `bytes`, reads until the server closes. Resolves with the status,
// the error sentence of a JSON body, the milliseconds taken and whether it timed out.
function exchange(s, bytes, timeoutMs = 60000) {
  return new Promise((resolve) => {
    const started = performance.now();
    const chunks = [];
    let settled = false;
    const sock = net.connect(s.port, '127.0.0.1', () => sock.write(bytes));
    const finish = (failure) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      sock.destroy();
      const raw = Buffer.concat(chunks).toString('latin1');
      const status = Number((/^HTTP\/1\.[01] (\d{3})/.exec(raw) || [0, 0])[1]);
      const body = raw.slice(raw.indexOf('\r\n\r\n') + 4);
      let error = null;
      try {
        error = JSON.parse(Buffer.from(body, 'latin1').toString('utf8')).error ?? null;
      } catch {}
      resolve({ status, error, ms: performance.now() - started, bytes: raw.length, failure, raw });
    };
    const timer = setTimeout(() => finish('timeout'), timeoutMs);
    sock.on('data', (c) => chunks.push(c));
    sock.on('end', () => finish(null));
    sock.on('error', (e) => finish(e.code || String(e)));
  });
}

const get = (s, target, timeoutMs) => exchange(s, head(s, 'GET', target), timeoutMs);
const post = (s, target, body, timeoutMs) =>
  exchange(s, head(s, 'POST', target, [`Content-Length: ${Buffer.byteLength(body)}`]) + body,
           timeoutMs);

// A connection that sends nothing yet; null when it is not accepted within 2 s (the
// listen queue is full).
function connectIdle(s) {
  return new Promise((resolve) => {
    const sock = net.connect(s.port, '127.0.0.1', () => {
      clearTimeout(timer);
      resolve(sock);
    });
    const timer = setTimeout(() => {
      sock.destroy();
      resolve(null);
    }, 2000);
    sock.on('error', () => {});
  });
}

const round = (ms) => Math.round(ms);
function report(name, figures) {
  console.log(`${name}: ${Object.entries(figures).map(([k, v]) => `${k}=${v}`).join(' ')}`);
}

const probes = {
  // One client sends half a head and stops; how long does the next request take?
  async half_head(s) {
    const stalled = await connectIdle(s);
    stalled.write(`GET /api/history HTTP/1.1\r\nHost: ${s.host}\r\n`);
    await sleep(200);
    const r = await get(s, '/api/history', 90000);
    stalled.destroy();
    report('half_head', { next_request_ms: round(r.ms), status: r.status, failure: r.failure });
  },

  // 50 clients trickle a head one byte a second; ten normal requests, one a second.
  async trickle(s) {
    const tricklers = [];
    const connecting = [];
    for (let i = 0; i < 50; ++i) connecting.push(connectIdle(s));
    for (const sock of await Promise.all(connecting)) {
      if (!sock) continue;
      sock.write('GET /api/history HTTP/1.1\r\nX-Slow: ');
      tricklers.push(setInterval(() => sock.write('a'), 1000));
      tricklers.push({ sock });
    }
    await sleep(1500);
    const pending = [];
    for (let i = 0; i < 10; ++i) {
      pending.push(get(s, '/api/history', 20000));
      await sleep(1000);
    }
    const results = await Promise.all(pending);
    for (const t of tricklers) t.sock ? t.sock.destroy() : clearInterval(t);
    const answered = results.filter((r) => r.status === 200);
    report('trickle', {
      trickling: tricklers.length / 2,
      answered: `${answered.length}/10`,
      max_ms: answered.length ? round(Math.max(...answered.map((r) => r.ms))) : '-',
    });
  },

  // A client asks for a large reply and never reads it; how long does the next one take?
  async non_reader(s) {
    const csvFile = path.join(os.tmpdir(), `duneglass-probe-${process.pid}.csv`);
    execFileSync(generator, ['--wells', '50', '--days', '1000', '--out', csvFile]);
    const csv = fs.readFileSync(csvFile, 'utf8');
    fs.rmSync(csvFile);
    const analysed = await post(s, '/api/analyze', JSON.stringify({ csv }), 120000);
    const saved = await post(s, '/api/save', '{}', 120000);
    const id = JSON.parse(saved.raw.slice(saved.raw.indexOf('\r\n\r\n') + 4)).id;
    const sock = await connectIdle(s);
    sock.pause();
    sock.write(head(s, 'GET', `/api/project?id=${id}`));
    await sleep(3000);  // time to load the project and fill the socket buffers
    const r = await get(s, '/api/demo', 120000);
    sock.destroy();
    report('non_reader', {
      reply_mb: (analysed.bytes / 1e6).toFixed(1),
      next_request_ms: round(r.ms),
      status: r.status,
      failure: r.failure,
    });
  },

  // 128 clients in a loop on the project list for 8 s.
  async load(s) {
    const body = JSON.stringify({ csv: TINY_CSV });
    await post(s, '/api/analyze', body);
    for (let i = 0; i < 20; ++i) await post(s, '/api/save', '{}');
    const latencies = [];
    let errors = 0;
    const kinds = {};
    const end = performance.now() + 8000;
    const worker = async () => {
      while (performance.now() < end) {
        const r = await get(s, '/api/history', 10000);
        if (r.status === 200) latencies.push(r.ms);
        else {
          ++errors;
          const kind = r.failure || r.status;
          kinds[kind] = (kinds[kind] || 0) + 1;
        }
      }
    };
    await Promise.all(Array.from({ length: 128 }, worker));
    latencies.sort((a, b) => a - b);
    const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
    report('load', {
      requests: latencies.length + errors,
      errors,
      kinds: JSON.stringify(kinds),
      p50_ms: latencies.length ? round(at(0.5)) : '-',
      p99_ms: latencies.length ? round(at(0.99)) : '-',
      max_ms: latencies.length ? round(latencies[latencies.length - 1]) : '-',
    });
  },

  // The HTTP edge cases: status, sentence and time of each.
  async edges(s) {
    const show = (name, r, extra = {}) =>
      report(`edges.${name}`, {
        status: r.status,
        ms: round(r.ms),
        failure: r.failure,
        error: JSON.stringify(r.error ?? r.raw.split('\r\n')[0]),
        ...extra,
      });
    show('two_lengths', await exchange(
      s, head(s, 'POST', '/api/scenario', ['Content-Length: 50', 'Content-Length: 2']) + '{}',
      40000));
    show('two_hosts', await exchange(
      s, head(s, 'GET', '/api/demo', ['Host: 127.0.0.1:1']), 40000));
    show('chunked', await exchange(
      s, head(s, 'POST', '/api/analyze', ['Transfer-Encoding: chunked']) + '2\r\n{}\r\n0\r\n\r\n',
      40000));
    show('no_body', await exchange(s, head(s, 'POST', '/api/analyze'), 40000));
    show('zero_length', await exchange(s, head(s, 'POST', '/api/analyze', ['Content-Length: 0']),
                                       40000));
    show('expect_continue', ...(await expectContinue(s)));
  },
};

// What curl does with an upload: send the head with "Expect: 100-continue", wait up to a
// second for the interim reply, then send the body.
function expectContinue(s) {
  const body = JSON.stringify({ csv: TINY_CSV });
  const started = performance.now();
  return new Promise((resolve) => {
    let raw = '';
    let sent = false;
    let interim = false;
    const sock = net.connect(s.port, '127.0.0.1', () => {
      sock.write(head(s, 'POST', '/api/analyze',
                      [`Content-Length: ${body.length}`, 'Expect: 100-continue']));
      setTimeout(sendBody, 1000);
    });
    const sendBody = () => {
      if (sent) return;
      sent = true;
      sock.write(body);
    };
    sock.on('data', (c) => {
      raw += c.toString('latin1');
      if (!sent && /^HTTP\/1\.[01] 100 /.test(raw) && raw.includes('\r\n\r\n')) {
        interim = true;
        raw = raw.slice(raw.indexOf('\r\n\r\n') + 4);
        sendBody();
      }
    });
    sock.on('end', () => {
      const status = Number((/^HTTP\/1\.[01] (\d{3})/.exec(raw) || [0, 0])[1]);
      resolve([{ status, ms: performance.now() - started, failure: null, error: null,
                 raw: raw.split('\r\n')[0] }, { interim }]);
    });
    sock.on('error', () => {});
  });
}

for (const name of chosen) {
  const s = await startServer();
  try {
    await probes[name](s);
  } finally {
    s.stop();
  }
}
