// Accounts, sessions and e-mail codes of the backend stand-in's auth service, kept in the
// auth schema of its PostgreSQL (auth.users is what the row rules see). Functions that
// write take `q`, the query function of the transaction they run in.
import { randomUUID } from 'node:crypto';
import { HttpError } from '../lib/http.js';
import { digest, emailCode, hashPassword, randomToken, sameDigest, signJwt, verifyJwt } from './crypto.js';

export const CODE_LIFETIME_SECONDS = 3600;
/** Wrong guesses after which an e-mail code is burnt: eight digits must not be guessable. */
export const CODE_ATTEMPTS = 5;
/** A refresh token already swapped may be presented again this long (the other window's race). */
export const REFRESH_REUSE_SECONDS = 10;

export function normalizeEmail(email) {
  return typeof email === 'string' ? email.trim().toLowerCase() : '';
}

export function validEmail(email) {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email) && email.length <= 254;
}

const iso = (value) => (value instanceof Date ? value.toISOString() : value ?? null);

export async function findUserByEmail(q, email) {
  const [user] = await q('select * from auth.users where email = $1', [normalizeEmail(email)]);
  return user ?? null;
}

export async function findUser(q, id) {
  if (typeof id !== 'string' || !/^[0-9a-f-]{36}$/i.test(id)) return null;
  const [user] = await q('select * from auth.users where id = $1', [id]);
  return user ?? null;
}

/** The user record as the auth service answers it. */
export function userJson(user) {
  const created = iso(user.created_at);
  const updated = iso(user.updated_at);
  return {
    id: user.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: user.email,
    email_confirmed_at: iso(user.email_confirmed_at),
    phone: '',
    last_sign_in_at: iso(user.last_sign_in_at),
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: {},
    identities: [
      {
        identity_id: user.id,
        id: user.id,
        user_id: user.id,
        identity_data: { email: user.email, email_verified: !!user.email_confirmed_at, sub: user.id },
        provider: 'email',
        created_at: created,
        updated_at: updated,
      },
    ],
    created_at: created,
    updated_at: updated,
    is_anonymous: false,
  };
}

/**
 * What the service answers a sign-up for an address that already has a confirmed
 * account: a user-shaped record without identities, so the answer does not tell an
 * outsider whether the address is registered.
 */
export function obfuscatedUserJson(email) {
  const at = new Date().toISOString();
  return { ...userJson({ id: randomUUID(), email, email_confirmed_at: null, created_at: at, updated_at: at }), identities: [] };
}

/** "Mails" a new code: the stand-in's outbox takes the place of mail. */
export async function sendEmailCode(ctx, q, user, type) {
  const code = emailCode();
  await q(
    `insert into auth.email_codes (user_id, type, code_hash, expires_at, failed_attempts)
     values ($1, $2, $3, now() + make_interval(secs => $4), 0)
     on conflict (user_id, type) do update set code_hash = excluded.code_hash, expires_at = excluded.expires_at, failed_attempts = 0`,
    [user.id, type, digest(code), CODE_LIFETIME_SECONDS],
  );
  ctx.outbox.push({ email: user.email, type, code, sent_at: new Date().toISOString() });
}

/** True when the code is the user's current one of this type; it is used up either way it matters. */
export async function consumeEmailCode(q, user, type, code) {
  const [row] = await q(
    'select code_hash, failed_attempts, expires_at <= now() as expired from auth.email_codes where user_id = $1 and type = $2 for update',
    [user.id, type],
  );
  if (!row) return false;
  const remove = () => q('delete from auth.email_codes where user_id = $1 and type = $2', [user.id, type]);
  if (!row.expired && typeof code === 'string' && sameDigest(digest(code.trim()), row.code_hash)) {
    await remove();
    return true;
  }
  if (row.expired || row.failed_attempts + 1 >= CODE_ATTEMPTS) await remove();
  else await q('update auth.email_codes set failed_attempts = failed_attempts + 1 where user_id = $1 and type = $2', [user.id, type]);
  return false;
}

async function issueTokens(ctx, q, user, sessionId, method) {
  const issuedAt = Math.floor(Date.now() / 1000);
  const expiresAt = issuedAt + ctx.config.accessTokenTtl;
  const accessToken = signJwt(
    {
      aud: 'authenticated',
      exp: expiresAt,
      iat: issuedAt,
      iss: 'devstack/auth/v1',
      sub: user.id,
      email: user.email,
      phone: '',
      app_metadata: { provider: 'email', providers: ['email'] },
      user_metadata: {},
      role: 'authenticated',
      aal: 'aal1',
      amr: [{ method, timestamp: issuedAt }],
      session_id: sessionId,
      is_anonymous: false,
    },
    ctx.config.jwtSecret,
  );
  const refreshToken = randomToken();
  await q('insert into auth.refresh_tokens (token_hash, session_id) values ($1, $2)', [digest(refreshToken), sessionId]);
  return {
    access_token: accessToken,
    token_type: 'bearer',
    expires_in: ctx.config.accessTokenTtl,
    expires_at: expiresAt,
    refresh_token: refreshToken,
    user: userJson(await findUser(q, user.id)),
  };
}

/**
 * A new session for the user. A sign-in is this account's one computer from now on: the
 * database marks the account's other sessions replaced (a trigger of the migrations).
 */
export async function startSession(ctx, q, user, { method = 'password', recovery = false } = {}) {
  const id = randomUUID();
  await q('insert into auth.sessions (id, user_id, recovery) values ($1, $2, $3)', [id, user.id, recovery]);
  await q('update auth.users set last_sign_in_at = now() where id = $1', [user.id]);
  return issueTokens(ctx, q, user, id, method);
}

/** Swaps a refresh token for new tokens of the same session. */
export async function refreshSession(ctx, q, refreshToken) {
  const [row] =
    typeof refreshToken === 'string'
      ? await q(
          `select t.token_hash, t.session_id, s.user_id,
                  t.revoked_at is not null and t.revoked_at < now() - make_interval(secs => $2) as too_old
           from auth.refresh_tokens t join auth.sessions s on s.id = t.session_id
           where t.token_hash = $1 for update of t`,
          [digest(refreshToken), REFRESH_REUSE_SECONDS],
        )
      : [];
  if (!row) throw new AuthError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
  if (row.too_old) throw new AuthError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
  await q('update auth.refresh_tokens set revoked_at = now() where token_hash = $1 and revoked_at is null', [row.token_hash]);
  const user = await findUser(q, row.user_id);
  return issueTokens(ctx, q, user, row.session_id, 'token_refresh');
}

/** Ends sessions: one, or all of a user's, or all of a user's but one. */
export async function endSessions(q, { sessionId, userId, except } = {}) {
  if (sessionId) await q('delete from auth.sessions where id = $1', [sessionId]);
  else if (userId) await q('delete from auth.sessions where user_id = $1 and id::text <> $2', [userId, except ?? '']);
}

export async function liveSession(q, sessionId) {
  if (typeof sessionId !== 'string' || !/^[0-9a-f-]{36}$/i.test(sessionId)) return null;
  const [session] = await q('select * from auth.sessions where id = $1', [sessionId]);
  return session ?? null;
}

/** An auth-service error answer: the HTTP status, the machine code and a sentence. */
export class AuthError extends HttpError {
  constructor(status, code, message, extra = {}) {
    super(status, message, { code: status, error_code: code, msg: message, ...extra });
    this.code = code;
  }
}

/**
 * Who is calling: {role: 'anon'} with the public key alone, {role: 'authenticated',
 * claims} with a valid user token, and an HttpError for a key or token that is wrong.
 * Only the token is checked here; whether its account still exists is the rules' matter.
 */
export function callerOf(ctx) {
  const { req, config } = ctx;
  const apiKey = req.headers.apikey ?? ctx.query?.apikey;
  if (apiKey !== config.anonKey) {
    throw new HttpError(401, apiKey ? 'Invalid API key' : 'No API key found in request');
  }
  const header = req.headers.authorization;
  if (!header) return { role: 'anon', claims: null };
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  if (!match) throw new HttpError(401, 'Invalid authorization header');
  const token = match[1];
  if (token === config.anonKey) return { role: 'anon', claims: null };
  const claims = verifyJwt(token, config.jwtSecret);
  if (!claims || typeof claims.sub !== 'string' || claims.role !== 'authenticated') {
    throw new HttpError(401, 'JWT expired or invalid');
  }
  return { role: 'authenticated', claims };
}

/**
 * The auth service's admin side, as member-accounts uses it: a login made with its
 * address already confirmed (an administrator vouches for it), and a new password.
 */
export async function createConfirmedUser(db, email, password) {
  const hash = await hashPassword(password);
  const id = randomUUID();
  const made = await db.transaction((q) =>
    q(
      `insert into auth.users (id, email, encrypted_password, email_confirmed_at) values ($1, $2, $3, now())
       on conflict (email) do nothing returning id`,
      [id, normalizeEmail(email), hash],
    ),
  );
  if (made.length === 0) throw new HttpError(422, 'A user with this email address has already been registered');
  return { id };
}

export async function setUserPassword(db, userId, password) {
  const hash = await hashPassword(password);
  const rows = await db.transaction((q) =>
    q('update auth.users set encrypted_password = $1, updated_at = now() where id = $2 returning id', [hash, userId]),
  );
  if (rows.length === 0) throw new HttpError(404, 'User not found');
  return { id: userId };
}
