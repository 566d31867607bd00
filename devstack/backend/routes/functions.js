// Server functions under /functions/v1, POST with a JSON body. Failures answer
// {error: a sentence for the user} with their status.
import { HttpError, readJsonBody, sendJson } from '../../lib/http.js';
import { callerOf } from '../accounts.js';
import { all, run, transaction } from '../db.js';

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

const FUNCTIONS = { 'delete-account': deleteAccount, staff };

async function invoke(ctx) {
  const run = Object.hasOwn(FUNCTIONS, ctx.params.name) ? FUNCTIONS[ctx.params.name] : null;
  if (!run) throw new HttpError(404, 'Requested function was not found', { code: 'NOT_FOUND', message: 'Requested function was not found' });
  const user = signedInUser(ctx);
  const body = (await readJsonBody(ctx.req)) ?? {};
  if (typeof body !== 'object' || Array.isArray(body)) throw fail(400, 'The request must be a JSON object.');
  sendJson(ctx.res, 200, run(ctx, user, body));
}

export const routes = [{ method: 'POST', path: '/functions/v1/:name', handler: invoke }];
