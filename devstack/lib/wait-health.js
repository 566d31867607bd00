#!/usr/bin/env node
// Used by devstack/start: waits until every service's /health answers 200.
// Arguments: <timeout ms> then triples of <name> <health url> <pid>.
// Fails early when a service's process has gone away, and names the laggards
// when time runs out.
import { readFileSync } from 'node:fs';

const [timeoutArg, ...rest] = process.argv.slice(2);
const deadline = Date.now() + Number(timeoutArg);
const pending = [];
for (let i = 0; i + 2 < rest.length; i += 3) {
  pending.push({ name: rest[i], url: rest[i + 1], pid: Number(rest[i + 2]) });
}

// A process that has exited but is not yet reaped still answers kill(pid, 0);
// its /proc state "Z" tells it apart.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

/** True when the service's own process answered; someone else on the port does not count. */
async function healthy({ url, pid }) {
  try {
    const res = await fetch(url, { signal: AbortSignal.timeout(1000) });
    return res.ok && res.headers.get('x-devstack-pid') === String(pid);
  } catch {
    return false;
  }
}

while (pending.length > 0) {
  for (const service of [...pending]) {
    if (await healthy(service)) {
      pending.splice(pending.indexOf(service), 1);
    } else if (!alive(service.pid)) {
      console.error(`${service.name} exited during start-up (see its log).`);
      process.exit(1);
    }
  }
  if (pending.length === 0) break;
  if (Date.now() > deadline) {
    console.error(`no answer from ${pending.map((s) => `${s.name} (${s.url})`).join(', ')} within ${timeoutArg} ms.`);
    process.exit(1);
  }
  await new Promise((resolve) => setTimeout(resolve, 100));
}
