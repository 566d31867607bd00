// Server functions under /functions/v1, POST with a JSON body. Failures answer
// {error: a sentence for the user} with their status.
import { HttpError, readJsonBody, sendJson } from '../../lib/http.js';
import { callerOf } from '../accounts.js';
import { randomUUID } from 'node:crypto';
import { all, now, one, run, transaction } from '../db.js';
import { extractLoad, LOAD_FIELDS } from '../functions/extractRules.js';
import { EXTRACT_SCRIPTS } from '../functions/extractScripts.js';
import routeFunction from '../../../backend/functions/route/index.mjs';

function fail(status, error) {
  return new HttpError(status, error, { error });
}

function signedInUser(ctx) {
  let who;
  try {
    who = callerOf(ctx);
  } catch (err) {
    if (err instanceof HttpError) throw fail(401, 'Please sign in again.');
    throw err;
  }
  if (who.role !== 'authenticated' || !who.user) throw fail(401, 'Please sign in again.');
  return who.user;
}

/**
 * Deletes the caller's account: the login, its sessions and codes, its memberships, and
 * an organisation it owns alone (with that organisation's rows). An owner whose
 * organisation still has other people is refused rather than leaving it without one.
 */
function deleteAccount(ctx, user, body) {
  if (body.confirm !== 'DELETE') throw fail(400, 'Type DELETE to confirm.');
  transaction(ctx.db, () => {
    const owned = all(ctx.db, 'SELECT id FROM organizations WHERE owner_user_id = :uid', { ':uid': user.id });
    for (const org of owned) {
      const others = all(
        ctx.db,
        `SELECT id FROM organization_members WHERE org_id = :org AND status <> 'removed'
           AND (user_id IS NULL OR user_id <> :uid)`,
        { ':org': org.id, ':uid': user.id },
      );
      if (others.length > 0) {
        throw fail(409, 'Your organization still has other members. Remove them first, then delete your account.');
      }
      run(ctx.db, 'DELETE FROM organizations WHERE id = :org', { ':org': org.id });
    }
    // The loads of an organisation that goes with the account go too; personal loads go;
    // loads saved into an organisation that stays remain its record (user_id becomes null).
    for (const org of owned) run(ctx.db, 'DELETE FROM loads WHERE org_id = :org', { ':org': org.id });
    run(ctx.db, 'DELETE FROM loads WHERE user_id = :uid AND org_id IS NULL', { ':uid': user.id });
    run(ctx.db, 'DELETE FROM organization_members WHERE user_id = :uid', { ':uid': user.id });
    // Sessions, refresh tokens and codes go with the user (ON DELETE CASCADE).
    run(ctx.db, 'DELETE FROM users WHERE id = :uid', { ':uid': user.id });
  });
  return { outcome: 'deleted' };
}

/** The back office: nobody on the stand-in is staff. */
function staff(ctx, user, body) {
  if (body.action === 'me') return { staff: false };
  throw fail(403, 'Only staff can do that.');
}

const squash = (text) => text.replace(/\s+/g, ' ').trim().toLowerCase();

/**
 * Reads a load from a transcript. A transcript of a scripted call answers that script's
 * load (so tests know every field in advance); any other text goes to the rule-based
 * reader. Blank text is refused, as the hosted function refuses it.
 */
function extract(ctx, user, body) {
  if (typeof body.transcript !== 'string' || body.transcript.trim() === '') {
    throw fail(400, 'There is no transcript to read yet.');
  }
  const said = squash(body.transcript);
  const script = EXTRACT_SCRIPTS.find((one) => squash(one.transcript) === said);
  ctx.extractRequests.push({ user_id: user.id, capture_id: body.capture_id ?? null, transcript: body.transcript, at: now() });
  if (!script) return extractLoad(body.transcript);
  const data = Object.fromEntries(LOAD_FIELDS.map((field) => [field, script.data[field] ?? '']));
  const confidence = Object.fromEntries(Object.keys(script.data).map((field) => [field, 0.9]));
  return { data, confidence };
}

/** A speech token for one capture and the capture id that tags it. */
function deepgramToken(ctx, user, body) {
  const source = body.source ?? null;
  if (source !== null && !['mic', 'system', 'mixed'].includes(source)) {
    throw fail(400, 'The audio source must be "mic", "system" or "mixed".');
  }
  const captureId = randomUUID();
  ctx.captures.push({ capture_id: captureId, user_id: user.id, source, at: now() });
  return { access_token: `devstack-speech-${randomUUID()}`, capture_id: captureId, expires_in: 3600 };
}

/**
 * Scores a finished call. The hosted function grades the transcript with a model; the
 * stand-in records the request and fills a steady, plausible score from the transcript's
 * length, and for a lost load a loss reason.
 */
function scoreCall(ctx, user, body) {
  if (body.action !== 'score') throw fail(400, 'Unknown action.');
  if (typeof body.load_id !== 'string' || body.load_id === '') throw fail(400, 'Which load? load_id is missing.');
  const load = one(ctx.db, 'SELECT id, outcome, transcript FROM loads WHERE id = :id AND user_id = :uid', {
    ':id': body.load_id,
    ':uid': user.id,
  });
  if (!load) throw fail(404, 'That load was not found.');
  ctx.scoreRequests.push({ user_id: user.id, load_id: load.id, outcome: load.outcome, at: now() });
  const words = load.transcript.split(/\s+/).filter(Boolean).length;
  if (words < 20) {
    run(ctx.db, 'UPDATE loads SET call_score = NULL, call_score_skipped = 1, call_scored_at = :at WHERE id = :id', {
      ':id': load.id,
      ':at': now(),
    });
    return { scored: false, skipped: true };
  }
  const score = Math.min(95, 60 + (words % 36));
  const checks = { greeting: true, lane_confirmed: true, rate_negotiated: words > 80, next_steps: true };
  const lost = load.outcome === 'lost';
  run(
    ctx.db,
    `UPDATE loads SET call_score = :score, call_checks = :checks, call_score_skipped = 0, call_scored_at = :at,
       loss_reason = :reason, loss_reason_source = :source WHERE id = :id`,
    {
      ':id': load.id,
      ':score': score,
      ':checks': JSON.stringify(checks),
      ':at': now(),
      ':reason': lost ? 'rate_too_low' : null,
      ':source': lost ? 'model' : null,
    },
  );
  return { scored: true, call_score: score };
}

const FUNCTIONS = {
  'delete-account': deleteAccount,
  staff,
  extract,
  'deepgram-token': deepgramToken,
  'score-call': scoreCall,
};

// Functions written as the backend's own Request → Response handlers.
const HANDLERS = { route: routeFunction };

async function invokeHandler(ctx, handler) {
  const user = signedInUser(ctx);
  const chunks = [];
  let size = 0;
  for await (const chunk of ctx.req) {
    size += chunk.length;
    if (size > 64 * 1024) throw fail(413, 'The request is too large.');
    chunks.push(chunk);
  }
  const request = new Request('http://127.0.0.1/functions/v1/' + ctx.params.name, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: Buffer.concat(chunks),
  });
  const res = await handler(request, { userId: user.id });
  ctx.res.writeHead(res.status, { 'content-type': res.headers.get('content-type') ?? 'application/json' });
  ctx.res.end(Buffer.from(await res.arrayBuffer()));
}

async function invoke(ctx) {
  if (Object.hasOwn(HANDLERS, ctx.params.name)) return invokeHandler(ctx, HANDLERS[ctx.params.name]);
  const run = Object.hasOwn(FUNCTIONS, ctx.params.name) ? FUNCTIONS[ctx.params.name] : null;
  if (!run) throw new HttpError(404, 'Requested function was not found', { code: 'NOT_FOUND', message: 'Requested function was not found' });
  const user = signedInUser(ctx);
  const body = (await readJsonBody(ctx.req)) ?? {};
  if (typeof body !== 'object' || Array.isArray(body)) throw fail(400, 'The request must be a JSON object.');
  sendJson(ctx.res, 200, run(ctx, user, body));
}

export const routes = [{ method: 'POST', path: '/functions/v1/:name', handler: invoke }];
