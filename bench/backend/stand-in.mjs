// The backend stand-in's figures on PGlite: latency of the app's hot calls (saving a load:
// the insert and the autosave update; reading a history of 200 loads) through the HTTP
// layer, and the start-up time of the stand-in's process with the migrations applied.
//   node bench/backend/stand-in.mjs [CALLS]
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { stats } from '../app/harness.mjs';
import { createBackend } from '../../devstack/backend/app.js';

const calls = Number(process.argv[2] ?? 300);
// The stand-in logs a line per request; the figures are what this prints.
const print = console.log;
console.log = () => {};
const KEY = 'devstack-anon-key';
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const fmt = (s) => `median ${s.median.toFixed(2)} ms, p99 ${s.p99.toFixed(2)} ms (min ${s.min.toFixed(2)}, max ${s.max.toFixed(2)})`;

async function startupRuns(runs) {
  const server = fileURLToPath(new URL('../../devstack/backend/server.js', import.meta.url));
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const t0 = process.hrtime.bigint();
    const child = spawn(process.execPath, [server], { env: { ...process.env, DEVSTACK_BACKEND_PORT: '0', DEVSTACK_HOOK_SECRET: 'bench' } });
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    while (!/listening on/.test(out)) await once(child.stdout, 'data');
    times.push(ms(t0));
    child.kill('SIGTERM');
    await once(child, 'exit');
  }
  return stats(times);
}

const server = await createBackend();
server.listen(0, '127.0.0.1');
await once(server, 'listening');
const base = `http://127.0.0.1:${server.address().port}`;

async function call(path, { method = 'GET', token = KEY, body, headers = {} } = {}) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: { apikey: KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path} answered ${res.status}: ${text}`);
  return text ? JSON.parse(text) : null;
}

const email = 'bench@example.test';
await call('/auth/v1/signup', { method: 'POST', body: { email, password: 'secret1', data: {} } });
const code = server.context.outbox.find((mail) => mail.email === email).code;
const session = await call('/auth/v1/verify', { method: 'POST', body: { email, token: code, type: 'email' } });
const token = session.access_token;
const userId = session.user.id;

const load = (i) => ({
  user_id: userId,
  pickup_location: 'Dallas, TX',
  delivery_location: 'Atlanta, GA',
  pickup_datetime: 'Thu 6/12, 8:00 AM',
  equipment_type: "53' Dry Van",
  rate: '$2,150',
  rate_usd: 2150,
  miles: 781,
  title: `Dallas → Atlanta ${i}`,
  transcript: 'Picks up in Dallas, Texas, delivers to Atlanta, Georgia. '.repeat(40),
  confidence: { pickup_location: 0.9, delivery_location: 0.9, rate: 0.8 },
  outcome: 'pending',
  updated_at: new Date().toISOString(),
});

const inserts = [];
const updates = [];
let lastId;
for (let i = 0; i < calls; i += 1) {
  let t0 = process.hrtime.bigint();
  const [row] = await call('/rest/v1/loads?select=id', { method: 'POST', token, body: load(i), headers: { Prefer: 'return=representation' } });
  inserts.push(ms(t0));
  lastId = row.id;
  t0 = process.hrtime.bigint();
  await call(`/rest/v1/loads?id=eq.${row.id}`, { method: 'PATCH', token, body: { rate: '$2,200', rate_usd: 2200, updated_at: new Date().toISOString() } });
  updates.push(ms(t0));
}

const HISTORY =
  'id,title,status,outcome,loss_reason,loss_reason_quote,loss_reason_source,call_score,driver_location,pickup_location,' +
  'delivery_location,pickup_datetime,rate,caller_phone,caller_name,call_direction,created_at,updated_at';
const reads = [];
let rows = 0;
for (let i = 0; i < calls; i += 1) {
  const t0 = process.hrtime.bigint();
  const list = await call(`/rest/v1/loads?select=${HISTORY}&user_id=eq.${userId}&order=created_at.desc&limit=200`, { token });
  reads.push(ms(t0));
  rows = list.length;
}
server.close();

print(`backend stand-in on PGlite, ${calls} calls each, ${calls} loads saved (last ${lastId.slice(0, 8)}…)`);
print(`  save a load (insert, return id): ${fmt(stats(inserts))}`);
print(`  autosave (update by id):         ${fmt(stats(updates))}`);
print(`  history read of ${rows} loads:       ${fmt(stats(reads))}`);
print(`  process start-up to listening, migrations applied: ${fmt(await startupRuns(5))}`);
process.exit(0);
