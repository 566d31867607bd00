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
  findUser,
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
async function signedIn(ctx, q) {
  const who = caller(ctx);
  if (who.role !== 'authenticated') throw new AuthError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
  const user = await findUser(q, who.claims.sub);
  if (!user) throw new AuthError(404, 'user_not_found', 'User from sub claim in JWT does not exist');
  const session = await liveSession(q, who.claims.session_id);
  if (!session) throw new AuthError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
  return { user, session };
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
  const user = await ctx.db.transaction(async (q) => {
    const existing = await findUserByEmail(q, email);
    if (existing?.email_confirmed_at) return null;
    if (existing) {
      // Not confirmed yet: whoever holds the mailbox decides, with the new code.
      await q('update auth.users set encrypted_password = $1, updated_at = now() where id = $2', [hash, existing.id]);
    } else {
      await q('insert into auth.users (id, email, encrypted_password) values ($1, $2, $3)', [randomUUID(), email, hash]);
    }
    const row = await findUserByEmail(q, email);
    await sendEmailCode(ctx, q, row, 'signup');
    return row;
  });
  sendJson(ctx.res, 200, user ? userJson(user) : obfuscatedUserJson(email));
}

async function verify(ctx) {
  caller(ctx);
  const { email: rawEmail, token, type } = body(await readJsonBody(ctx.req));
  const kind = type === 'email' || type === 'signup' ? 'signup' : type === 'recovery' ? 'recovery' : null;
  if (!kind) throw new AuthError(400, 'validation_failed', 'Verify requires a verification type');
  const session = await ctx.db.transaction(async (q) => {
    const user = await findUserByEmail(q, rawEmail);
    if (!user || !(await consumeEmailCode(q, user, kind, token))) return null;
    if (kind === 'signup' && !user.email_confirmed_at) {
      await q('update auth.users set email_confirmed_at = now(), updated_at = now() where id = $1', [user.id]);
    }
    return startSession(ctx, q, user, { method: 'otp', recovery: kind === 'recovery' });
  });
  // A failed guess is counted (the transaction commits); the answer says nothing more.
  if (!session) throw new AuthError(403, 'otp_expired', 'Token has expired or is invalid');
  sendJson(ctx.res, 200, session);
}

async function resend(ctx) {
  caller(ctx);
  const { email: rawEmail, type } = body(await readJsonBody(ctx.req));
  if (type !== 'signup') throw new AuthError(400, 'validation_failed', 'Only sign-up codes can be resent here');
  const email = normalizeEmail(rawEmail);
  checkEmail(email);
  // Unknown and confirmed addresses get the same answer: nobody learns who has an account.
  await ctx.db.transaction(async (q) => {
    const user = await findUserByEmail(q, email);
    if (user && !user.email_confirmed_at) await sendEmailCode(ctx, q, user, 'signup');
  });
  sendJson(ctx.res, 200, {});
}

// A code mailed to an address that already has an account (the client's OTP sign-in with
// user creation off): the holder of the mailbox signs in with it through /verify. Unknown
// addresses get the same answer and no mail, so nobody learns who has an account.
async function otp(ctx) {
  caller(ctx);
  const { email: rawEmail, create_user: createUser } = body(await readJsonBody(ctx.req));
  if (createUser !== false) throw new AuthError(422, 'otp_disabled', 'Signups not allowed for otp');
  const email = normalizeEmail(rawEmail);
  checkEmail(email);
  await ctx.db.transaction(async (q) => {
    const user = await findUserByEmail(q, email);
    if (user) await sendEmailCode(ctx, q, user, 'signup');
  });
  sendJson(ctx.res, 200, {});
}

async function recover(ctx) {
  caller(ctx);
  const { email: rawEmail } = body(await readJsonBody(ctx.req));
  const email = normalizeEmail(rawEmail);
  checkEmail(email);
  await ctx.db.transaction(async (q) => {
    const user = await findUserByEmail(q, email);
    if (user) await sendEmailCode(ctx, q, user, 'recovery');
  });
  sendJson(ctx.res, 200, {});
}

async function token(ctx) {
  caller(ctx);
  const grant = ctx.query.grant_type;
  const input = body(await readJsonBody(ctx.req));
  if (grant === 'password') {
    const user = await findUserByEmail(ctx.db.query, input.email);
    const passwordOk =
      user && typeof input.password === 'string' && (await verifyPassword(input.password, user.encrypted_password));
    if (!passwordOk) throw new AuthError(400, 'invalid_credentials', 'Invalid login credentials');
    if (!user.email_confirmed_at) throw new AuthError(400, 'email_not_confirmed', 'Email not confirmed');
    return sendJson(ctx.res, 200, await ctx.db.transaction((q) => startSession(ctx, q, user)));
  }
  if (grant === 'refresh_token') {
    return sendJson(ctx.res, 200, await ctx.db.transaction((q) => refreshSession(ctx, q, input.refresh_token)));
  }
  throw new AuthError(400, 'validation_failed', 'Unsupported grant type');
}

async function getUser(ctx) {
  const { user } = await signedIn(ctx, ctx.db.query);
  sendJson(ctx.res, 200, userJson(user));
}

async function updateUser(ctx) {
  const { user } = await signedIn(ctx, ctx.db.query);
  const { password } = body(await readJsonBody(ctx.req));
  if (password !== undefined) {
    checkPassword(password);
    if (await verifyPassword(password, user.encrypted_password)) {
      throw new AuthError(422, 'same_password', 'New password should be different from the old password.');
    }
    const hash = await hashPassword(password);
    await ctx.db.query('update auth.users set encrypted_password = $1, updated_at = now() where id = $2', [hash, user.id]);
  }
  sendJson(ctx.res, 200, userJson({ ...user, updated_at: new Date() }));
}

async function logout(ctx) {
  const { user, session } = await signedIn(ctx, ctx.db.query);
  const scope = ctx.query.scope ?? 'global';
  if (!['local', 'global', 'others'].includes(scope)) {
    throw new AuthError(400, 'validation_failed', 'Scope must be local, global or others');
  }
  await ctx.db.transaction(async (q) => {
    if (scope === 'local') await endSessions(q, { sessionId: session.id });
    else if (scope === 'global') await endSessions(q, { userId: user.id });
    else await endSessions(q, { userId: user.id, except: session.id });
  });
  ctx.res.writeHead(204);
  ctx.res.end();
}

export const routes = [
  { method: 'POST', path: '/auth/v1/signup', handler: signUp },
  { method: 'POST', path: '/auth/v1/verify', handler: verify },
  { method: 'POST', path: '/auth/v1/resend', handler: resend },
  { method: 'POST', path: '/auth/v1/recover', handler: recover },
  { method: 'POST', path: '/auth/v1/otp', handler: otp },
  { method: 'POST', path: '/auth/v1/token', handler: token },
  { method: 'GET', path: '/auth/v1/user', handler: getUser },
  { method: 'PUT', path: '/auth/v1/user', handler: updateUser },
  { method: 'POST', path: '/auth/v1/logout', handler: logout },
];
