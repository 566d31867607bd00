// Test hooks of the stand-in, under /devstack/v1. They exist only here, never in the
// hosted backend: the outbox of e-mail codes (the stand-in sends no mail) and a switch
// that scripts what the session-status procedure reports for an account.
import { readJsonBody, sendJson } from '../../lib/http.js';
import { HttpError } from '../../lib/http.js';
import { endSessions, findUserByEmail, normalizeEmail } from '../accounts.js';
import { all, run } from '../db.js';
import { seedHistory } from '../seed.js';
import { TABLES } from '../tables.js';

function codes(ctx) {
  const email = normalizeEmail(ctx.query.email);
  if (!email) throw new HttpError(400, 'Give the address: /devstack/v1/codes?email=…');
  const sent = ctx.outbox
    .filter((mail) => mail.email === email)
    .reverse()
    .map(({ type, code, sent_at }) => ({ type, code, sent_at }));
  sendJson(ctx.res, 200, { email, codes: sent });
}

async function sessionStatus(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  const user = findUserByEmail(ctx.db, body.email);
  if (!user) throw new HttpError(404, 'No account with that address');
  const { status } = body;
  if (status === 'ended') {
    endSessions(ctx.db, { userId: user.id });
  } else if (status === 'replaced' || status === 'active') {
    run(ctx.db, 'UPDATE sessions SET status = :status WHERE user_id = :uid AND ended_at IS NULL', {
      ':status': status,
      ':uid': user.id,
    });
  } else {
    throw new HttpError(400, 'status must be "active", "replaced" or "ended"');
  }
  sendJson(ctx.res, 200, { email: user.email, status });
}

/** Every load of an account, newest first, as the client would read it. */
function loads(ctx) {
  const user = findUserByEmail(ctx.db, ctx.query.email);
  if (!user) throw new HttpError(404, 'No account with that address');
  const rows = all(ctx.db, 'SELECT * FROM loads WHERE user_id = :uid ORDER BY created_at DESC', { ':uid': user.id });
  for (const row of rows) {
    for (const column of TABLES.loads.json) row[column] = row[column] === null ? null : JSON.parse(row[column]);
  }
  sendJson(ctx.res, 200, { email: user.email, loads: rows });
}

/** Gives an account the development account's sample history ({email, count?}). */
async function history(ctx) {
  const body = (await readJsonBody(ctx.req)) ?? {};
  const user = findUserByEmail(ctx.db, body.email);
  if (!user) throw new HttpError(404, 'No account with that address');
  const { count } = body;
  if (count !== undefined && !(Number.isInteger(count) && count >= 0 && count <= 5000)) {
    throw new HttpError(400, 'count must be a whole number from 0 to 5000');
  }
  sendJson(ctx.res, 200, { email: user.email, seeded: seedHistory(ctx.db, user, { count }) });
}

/** What the functions were asked: extract, score-call and deepgram-token requests. */
function functionLog(ctx) {
  sendJson(ctx.res, 200, { extract: ctx.extractRequests, score: ctx.scoreRequests, captures: ctx.captures });
}

export const routes = [
  { method: 'GET', path: '/devstack/v1/loads', handler: loads },
  { method: 'GET', path: '/devstack/v1/functions', handler: functionLog },
  { method: 'GET', path: '/devstack/v1/codes', handler: codes },
  { method: 'POST', path: '/devstack/v1/session-status', handler: sessionStatus },
  { method: 'POST', path: '/devstack/v1/seed-history', handler: history },
];
