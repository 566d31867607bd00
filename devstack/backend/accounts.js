// Accounts, sessions and e-mail codes of the backend stand-in, shared by the auth
// service, the procedures and the functions.
import { randomUUID } from 'node:crypto';
import { HttpError } from '../lib/http.js';
import { digest, emailCode, randomToken, sameDigest, signJwt, verifyJwt } from './crypto.js';
import { all, now, one, run } from './db.js';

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

export function findUserByEmail(db, email) {
  return one(db, 'SELECT * FROM users WHERE email = :email', { ':email': normalizeEmail(email) });
}

export function findUser(db, id) {
  return one(db, 'SELECT * FROM users WHERE id = :id', { ':id': id });
}

/** The user record as the auth service answers it. */
export function userJson(user) {
  return {
    id: user.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: user.email,
    email_confirmed_at: user.email_confirmed_at,
    phone: '',
    last_sign_in_at: user.last_sign_in_at,
    app_metadata: { provider: 'email', providers: ['email'] },
    user_metadata: {},
    identities: [
      {
        identity_id: user.id,
        id: user.id,
        user_id: user.id,
        identity_data: { email: user.email, email_verified: !!user.email_confirmed_at, sub: user.id },
        provider: 'email',
        created_at: user.created_at,
        updated_at: user.updated_at,
      },
    ],
    created_at: user.created_at,
    updated_at: user.updated_at,
    is_anonymous: false,
  };
}

/**
 * What the service answers a sign-up for an address that already has a confirmed
 * account: a user-shaped record without identities, so the answer does not tell an
 * outsider whether the address is registered.
 */
export function obfuscatedUserJson(email) {
  const at = now();
  return { ...userJson({ id: randomUUID(), email, email_confirmed_at: null, created_at: at, updated_at: at }), identities: [] };
}

/** "Mails" a new code: the stand-in's outbox takes the place of mail. */
export function sendEmailCode(ctx, user, type) {
  const code = emailCode();
  run(
    ctx.db,
    `INSERT INTO email_codes (user_id, type, code_hash, expires_at, failed_attempts)
     VALUES (:user, :type, :hash, :expires, 0)
     ON CONFLICT (user_id, type) DO UPDATE SET code_hash = :hash, expires_at = :expires, failed_attempts = 0`,
    {
      ':user': user.id,
      ':type': type,
      ':hash': digest(code),
      ':expires': Math.floor(Date.now() / 1000) + CODE_LIFETIME_SECONDS,
    },
  );
  ctx.outbox.push({ email: user.email, type, code, sent_at: now() });
}

/** True when the code is the user's current one of this type; it is used up either way it matters. */
export function consumeEmailCode(db, user, type, code) {
  const row = one(db, 'SELECT * FROM email_codes WHERE user_id = :user AND type = :type', {
    ':user': user.id,
    ':type': type,
  });
  if (!row) return false;
  const expired = row.expires_at <= Math.floor(Date.now() / 1000);
  if (!expired && typeof code === 'string' && sameDigest(digest(code.trim()), row.code_hash)) {
    run(db, 'DELETE FROM email_codes WHERE user_id = :user AND type = :type', { ':user': user.id, ':type': type });
    return true;
  }
  if (expired || row.failed_attempts + 1 >= CODE_ATTEMPTS) {
    run(db, 'DELETE FROM email_codes WHERE user_id = :user AND type = :type', { ':user': user.id, ':type': type });
  } else {
    run(db, 'UPDATE email_codes SET failed_attempts = failed_attempts + 1 WHERE user_id = :user AND type = :type', {
      ':user': user.id,
      ':type': type,
    });
  }
  return false;
}

function issueTokens(ctx, user, sessionId, method) {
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
  run(ctx.db, 'INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (:hash, :session, :at)', {
    ':hash': digest(refreshToken),
    ':session': sessionId,
    ':at': now(),
  });
  return {
    access_token: accessToken,
    token_type: 'bearer',
    expires_in: ctx.config.accessTokenTtl,
    expires_at: expiresAt,
    refresh_token: refreshToken,
    user: userJson(findUser(ctx.db, user.id)),
  };
}

/**
 * A new session for the user. A sign-in is this account's one computer from now on: the
 * sessions it had elsewhere are reported "replaced" by session_status.
 */
export function startSession(ctx, user, { method = 'password', recovery = false } = {}) {
  const id = randomUUID();
  run(
    ctx.db,
    `UPDATE sessions SET status = 'replaced' WHERE user_id = :user AND ended_at IS NULL AND status = 'active'`,
    { ':user': user.id },
  );
  run(ctx.db, 'INSERT INTO sessions (id, user_id, status, recovery, created_at) VALUES (:id, :user, :status, :rec, :at)', {
    ':id': id,
    ':user': user.id,
    ':status': 'active',
    ':rec': recovery ? 1 : 0,
    ':at': now(),
  });
  run(ctx.db, 'UPDATE users SET last_sign_in_at = :at WHERE id = :id', { ':at': now(), ':id': user.id });
  return issueTokens(ctx, user, id, method);
}

/** Swaps a refresh token for new tokens of the same session. */
export function refreshSession(ctx, refreshToken) {
  const row =
    typeof refreshToken === 'string'
      ? one(
          ctx.db,
          `SELECT t.*, s.user_id, s.ended_at FROM refresh_tokens t JOIN sessions s ON s.id = t.session_id
           WHERE t.token_hash = :hash`,
          { ':hash': digest(refreshToken) },
        )
      : null;
  if (!row || row.ended_at) {
    throw new AuthError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
  }
  if (row.revoked_at && Date.parse(row.revoked_at) < Date.now() - REFRESH_REUSE_SECONDS * 1000) {
    throw new AuthError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
  }
  run(ctx.db, 'UPDATE refresh_tokens SET revoked_at = :at WHERE token_hash = :hash AND revoked_at IS NULL', {
    ':at': now(),
    ':hash': row.token_hash,
  });
  const user = findUser(ctx.db, row.user_id);
  return issueTokens(ctx, user, row.session_id, 'token_refresh');
}

/** Ends sessions: one, or all of a user's, or all of a user's but one. */
export function endSessions(db, { sessionId, userId, except } = {}) {
  const at = now();
  if (sessionId) {
    run(db, 'UPDATE sessions SET ended_at = :at WHERE id = :id AND ended_at IS NULL', { ':at': at, ':id': sessionId });
  } else if (userId) {
    run(db, 'UPDATE sessions SET ended_at = :at WHERE user_id = :user AND ended_at IS NULL AND id <> :except', {
      ':at': at,
      ':user': userId,
      ':except': except ?? '',
    });
  }
}

export function liveSession(db, sessionId) {
  return one(db, 'SELECT * FROM sessions WHERE id = :id AND ended_at IS NULL', { ':id': sessionId ?? '' });
}

/** An auth-service error answer: the HTTP status, the machine code and a sentence. */
export class AuthError extends HttpError {
  constructor(status, code, message, extra = {}) {
    super(status, message, { code: status, error_code: code, msg: message, ...extra });
    this.code = code;
  }
}

/**
 * Who is calling: "anon" with the public key alone, "authenticated" with a valid user
 * token (its claims and user row), and an HttpError for a key or token that is wrong.
 */
export function callerOf(ctx) {
  const { req, config } = ctx;
  const apiKey = req.headers.apikey ?? ctx.query?.apikey;
  if (apiKey !== config.anonKey) {
    throw new HttpError(401, apiKey ? 'Invalid API key' : 'No API key found in request');
  }
  const header = req.headers.authorization;
  if (!header) return { role: 'anon' };
  const match = /^Bearer\s+(\S+)$/i.exec(header);
  if (!match) throw new HttpError(401, 'Invalid authorization header');
  const token = match[1];
  if (token === config.anonKey) return { role: 'anon' };
  const claims = verifyJwt(token, config.jwtSecret);
  if (!claims || typeof claims.sub !== 'string') throw new HttpError(401, 'JWT expired or invalid');
  const user = findUser(ctx.db, claims.sub);
  return { role: 'authenticated', claims, user };
}

export function allUserSessions(db, userId) {
  return all(db, 'SELECT * FROM sessions WHERE user_id = :user', { ':user': userId });
}
