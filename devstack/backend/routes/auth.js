// The auth service, as the hosted backend speaks it under /auth/v1: sign-up with an
// e-mail code, code verification, resending, password reset, password and refresh-token
// grants, the signed-in user, and sign-out. Errors answer {code, error_code, msg}.
import { randomUUID } from 'node:crypto';
import { HttpError, readJsonBody, sendJson } from '../../lib/http.js';
import {
  AuthError,
  callerOf,
  consumeEmailCode,
  endSessions,
  findUserByEmail,
  liveSession,
  normalizeEmail,
  obfuscatedUserJson,
  refreshSession,
  sendEmailCode,
  startSession,
  userJson,
  validEmail,
} from '../accounts.js';
import { hashPassword, verifyPassword } from '../crypto.js';
import { now, run, transaction } from '../db.js';

const MIN_PASSWORD_LENGTH = 6;

function body(raw) {
  return typeof raw === 'object' && raw !== null && !Array.isArray(raw) ? raw : {};
}

// The public key is checked on every call; bad keys and tokens answer in the service's own shape.
function caller(ctx) {
  try {
    return callerOf(ctx);
  } catch (err) {
    if (err instanceof HttpError) throw new AuthError(401, 'bad_jwt', err.message);
    throw err;
  }
}

/** The signed-in user and live session behind the request's token. */
function signedIn(ctx) {
  const who = caller(ctx);
  if (who.role !== 'authenticated') throw new AuthError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
  if (!who.user) throw new AuthError(404, 'user_not_found', 'User from sub claim in JWT does not exist');
  const session = liveSession(ctx.db, who.claims.session_id);
  if (!session) throw new AuthError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
  return { user: who.user, session };
}

function checkEmail(email) {
  if (!validEmail(email)) throw new AuthError(400, 'validation_failed', 'Unable to validate email address: invalid format');
}

function checkPassword(password) {
  if (typeof password !== 'string' || password.length < MIN_PASSWORD_LENGTH) {
    throw new AuthError(422, 'weak_password', `Password should be at least ${MIN_PASSWORD_LENGTH} characters.`, {
      weak_password: { reasons: ['length'] },
    });
  }
}

async function signUp(ctx) {
  caller(ctx);
  const { email: rawEmail, password } = body(await readJsonBody(ctx.req));
  const email = normalizeEmail(rawEmail);
  checkEmail(email);
  checkPassword(password);
  const hash = await hashPassword(password);
  const existing = findUserByEmail(ctx.db, email);
  if (existing?.email_confirmed_at) return sendJson(ctx.res, 200, obfuscatedUserJson(email));
  const user = transaction(ctx.db, () => {
    const at = now();
    if (existing) {
      // Not confirmed yet: whoever holds the mailbox decides, with the new code.
      run(ctx.db, 'UPDATE users SET password_hash = :hash, updated_at = :at WHERE id = :id', {
        ':hash': hash,
        ':at': at,
        ':id': existing.id,
      });
    } else {
      run(
        ctx.db,
        'INSERT INTO users (id, email, password_hash, created_at, updated_at) VALUES (:id, :email, :hash, :at, :at)',
        { ':id': randomUUID(), ':email': email, ':hash': hash, ':at': at },
      );
    }
    const row = findUserByEmail(ctx.db, email);
    sendEmailCode(ctx, row, 'signup');
    return row;
  });
  sendJson(ctx.res, 200, userJson(user));
}

async function verify(ctx) {
  caller(ctx);
  const { email: rawEmail, token, type } = body(await readJsonBody(ctx.req));
  const kind = type === 'email' || type === 'signup' ? 'signup' : type === 'recovery' ? 'recovery' : null;
  if (!kind) throw new AuthError(400, 'validation_failed', 'Verify requires a verification type');
  const user = findUserByEmail(ctx.db, rawEmail);
  const session = transaction(ctx.db, () => {
    if (!user || !consumeEmailCode(ctx.db, user, kind, token)) return null;
    if (kind === 'signup' && !user.email_confirmed_at) {
      run(ctx.db, 'UPDATE users SET email_confirmed_at = :at, updated_at = :at WHERE id = :id', {
        ':at': now(),
        ':id': user.id,
      });
    }
    return startSession(ctx, user, { method: 'otp', recovery: kind === 'recovery' });
  });
  if (!session) throw new AuthError(403, 'otp_expired', 'Token has expired or is invalid');
  sendJson(ctx.res, 200, session);
}

async function resend(ctx) {
  caller(ctx);
  const { email: rawEmail, type } = body(await readJsonBody(ctx.req));
  if (type !== 'signup') throw new AuthError(400, 'validation_failed', 'Only sign-up codes can be resent here');
  const email = normalizeEmail(rawEmail);
  checkEmail(email);
  const user = findUserByEmail(ctx.db, email);
  // Unknown and confirmed addresses get the same answer: nobody learns who has an account.
  if (user && !user.email_confirmed_at) transaction(ctx.db, () => sendEmailCode(ctx, user, 'signup'));
  sendJson(ctx.res, 200, {});
}

async function recover(ctx) {
  caller(ctx);
  const { email: rawEmail } = body(await readJsonBody(ctx.req));
  const email = normalizeEmail(rawEmail);
  checkEmail(email);
  const user = findUserByEmail(ctx.db, email);
  if (user) transaction(ctx.db, () => sendEmailCode(ctx, user, 'recovery'));
  sendJson(ctx.res, 200, {});
}

async function token(ctx) {
  caller(ctx);
  const grant = ctx.query.grant_type;
  const input = body(await readJsonBody(ctx.req));
  if (grant === 'password') {
    const user = findUserByEmail(ctx.db, input.email);
    const passwordOk =
      user && typeof input.password === 'string' && (await verifyPassword(input.password, user.password_hash));
    if (!passwordOk) throw new AuthError(400, 'invalid_credentials', 'Invalid login credentials');
    if (!user.email_confirmed_at) throw new AuthError(400, 'email_not_confirmed', 'Email not confirmed');
    return sendJson(ctx.res, 200, transaction(ctx.db, () => startSession(ctx, user)));
  }
  if (grant === 'refresh_token') {
    return sendJson(ctx.res, 200, transaction(ctx.db, () => refreshSession(ctx, input.refresh_token)));
  }
  throw new AuthError(400, 'validation_failed', 'Unsupported grant type');
}

function getUser(ctx) {
  const { user } = signedIn(ctx);
  sendJson(ctx.res, 200, userJson(user));
}

async function updateUser(ctx) {
  const { user } = signedIn(ctx);
  const { password } = body(await readJsonBody(ctx.req));
  if (password !== undefined) {
    checkPassword(password);
    if (await verifyPassword(password, user.password_hash)) {
      throw new AuthError(422, 'same_password', 'New password should be different from the old password.');
    }
    const hash = await hashPassword(password);
    run(ctx.db, 'UPDATE users SET password_hash = :hash, updated_at = :at WHERE id = :id', {
      ':hash': hash,
      ':at': now(),
      ':id': user.id,
    });
  }
  sendJson(ctx.res, 200, userJson({ ...user, updated_at: now() }));
}

function logout(ctx) {
  const { user, session } = signedIn(ctx);
  const scope = ctx.query.scope ?? 'global';
  if (!['local', 'global', 'others'].includes(scope)) {
    throw new AuthError(400, 'validation_failed', 'Scope must be local, global or others');
  }
  transaction(ctx.db, () => {
    if (scope === 'local') endSessions(ctx.db, { sessionId: session.id });
    else if (scope === 'global') endSessions(ctx.db, { userId: user.id });
    else endSessions(ctx.db, { userId: user.id, except: session.id });
  });
  ctx.res.writeHead(204);
  ctx.res.end();
}

export const routes = [
  { method: 'POST', path: '/auth/v1/signup', handler: signUp },
  { method: 'POST', path: '/auth/v1/verify', handler: verify },
  { method: 'POST', path: '/auth/v1/resend', handler: resend },
  { method: 'POST', path: '/auth/v1/recover', handler: recover },
  { method: 'POST', path: '/auth/v1/token', handler: token },
  { method: 'GET', path: '/auth/v1/user', handler: getUser },
  { method: 'PUT', path: '/auth/v1/user', handler: updateUser },
  { method: 'POST', path: '/auth/v1/logout', handler: logout },
];
