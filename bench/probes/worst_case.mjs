// Worst-case inputs through the server: the largest tables a request can carry, analysed and
// then exported to every report and chart. Prints, per input and route, the wall time (or
// "no reply" once the limit passes) and the server's peak resident memory so far.
//
//   node bench/probes/worst_case.mjs build/duneglass [--limit-s 120] [case ...]
//
// Cases: long_identifier wells columns (all when none is named). Each case gets a fresh server.
import fs from 'node:fs';
import net from 'node:net';
import { startServer } from './server.mjs';

const args = process.argv.slice(2);
const program = args.shift();
let limitMs = 120000;
const li = args.indexOf('--limit-s');
if (li >= 0) limitMs = Number(args.splice(li, 2)[1]) * 1000;
const chosen = args.length ? args : ['long_identifier', 'wells', 'columns'];

const HEADER = 'date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours';
const day = (i) => `2026-01-${String(i + 1).padStart(2, '0')}`;

// Two days of one well named by 10,000,000 letters: 20 MB, within the body limit.
function longIdentifier() {
  const well = 'W'.repeat(10_000_000);
  return [HEADER, `${day(0)},${well},300,10,90,24`, `${day(1)},${well},290,10,90,24`].join('\n') + '\n';
}

function wells() {
  const lines = [HEADER];
  for (let i = 0; i < 200_000; ++i) lines.push(`2026-01-01,W-${i},100,10,90,24`);
  return lines.join('\n') + '\n';
}

function columns() {
  const extra = 1_000_000 - 6;
  const names = Array.from({ length: extra }, (_, i) => `c${i}`).join(',');
  const ones = ',1'.repeat(extra);
  const lines = [`${HEADER},${names}`];
  for (let i = 0; i < 3; ++i) lines.push(`${day(i)},A,${300 - i},10,90,24${ones}`);
  return lines.join('\n') + '\n';
}

const CASES = { long_identifier: longIdentifier, wells, columns };
const ROUTES = [
  ['GET', '/api/export/pdf'],
  ['GET', '/api/export/docx'],
  ['GET', '/api/export/xlsx'],
  ['GET', '/api/chart?kind=rates'],
  ['GET', '/api/chart?kind=gap'],
];

// The server's peak resident memory so far, in MB.
function peakMb(s) {
  const status = fs.readFileSync(`/proc/${s.pid}/status`, 'utf8');
  return Math.round(Number(/VmHWM:\s+(\d+)/.exec(status)[1]) / 1024);
}

// One request on its own connection; resolves with the status and seconds, or status 0 when
// no reply came within the limit.
function request(s, method, target, body = '') {
  const head =
    `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1:${s.port}\r\nX-KLVR-Token: ${s.token}\r\n` +
    (body ? `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` : '') +
    '\r\n';
  return new Promise((resolve) => {
    const started = performance.now();
    let first = null;
    let bytes = 0;
    const sock = net.connect(s.port, '127.0.0.1', () => sock.end(head + body));
    const finish = () => {
      clearTimeout(timer);
      sock.destroy();
      const status = first ? Number((/^HTTP\/1\.[01] (\d{3})/.exec(first) || [0, 0])[1]) : 0;
      resolve({ status, seconds: (performance.now() - started) / 1000, bytes });
    };
    const timer = setTimeout(finish, limitMs);
    sock.on('data', (c) => {
      if (first === null) first = c.toString('latin1', 0, Math.min(c.length, 64));
      bytes += c.length;
    });
    sock.on('end', finish);
    sock.on('error', finish);
  });
}

function line(name, route, r, peak) {
  const time = r.status === 0 ? `no reply in ${limitMs / 1000} s` : `${r.status} in ${r.seconds.toFixed(2)} s`;
  console.log(`${name.padEnd(16)} ${route.padEnd(24)} ${time.padEnd(20)} ${String(r.bytes).padStart(10)} B  peak ${peak} MB`);
}

for (const name of chosen) {
  const csv = CASES[name]();
  const s = await startServer(program, { stderr: 'ignore' });
  try {
    const analysed = await request(s, 'POST', '/api/analyze',
      JSON.stringify({ csv, settings: {}, name: 'probe' }));
    line(name, 'POST /api/analyze', analysed, peakMb(s));
    if (analysed.status !== 200) continue;
    for (const [method, target] of ROUTES) {
      const r = await request(s, method, target);
      line(name, `${method} ${target}`, r, peakMb(s));
      if (r.status === 0) break;  // the server is still busy with it
    }
  } finally {
    s.stop();
  }
}
