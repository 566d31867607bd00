// Pieces shared by the three stand-ins: JSON answers, CORS, the test hooks' secret, the
// request log and a loopback-only listener with readable start-up errors.
import { randomBytes, timingSafeEqual } from 'node:crypto';

/** The stand-ins never listen anywhere but on the local computer. */
export const LOOPBACK = '127.0.0.1';

// The pages run under the shell's own scheme, so every call they make is
// cross-origin. The backend's JS client adds the profile headers to table and
// procedure requests; without them in the list its preflights would fail.
const CORS_HEADERS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Headers':
    'apikey, authorization, content-type, x-client-info, prefer, accept-profile, content-profile, ' +
    'x-supabase-api-version, x-retry-count, x-region',
  // PUT: the auth service's user update.
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
  'Access-Control-Max-Age': '600',
};

export function setCorsHeaders(res) {
  for (const [name, value] of Object.entries(CORS_HEADERS)) res.setHeader(name, value);
}

/**
 * CORS for the listed origins only: a page of any other origin (a web page open in the
 * user's browser) gets no CORS headers, so its browser keeps the answers from it.
 */
export function setCorsHeadersFor(req, res, origins) {
  res.setHeader('Vary', 'Origin');
  const origin = req.headers.origin;
  if (typeof origin !== 'string' || !origins.includes(origin)) return;
  for (const [name, value] of Object.entries(CORS_HEADERS)) res.setHeader(name, value);
  res.setHeader('Access-Control-Allow-Origin', origin);
}

// The test hooks (/devstack/v1) read other people's data and steer the stand-ins, so each
// request must carry this run's secret; their answers carry no CORS headers.
export const HOOK_SECRET_HEADER = 'x-devstack-secret';

export function newHookSecret() {
  return randomBytes(24).toString('base64url');
}

/** Throws a 401 HttpError unless the request carries `secret` in the hook header. */
export function requireHookSecret(req, secret) {
  const given = Buffer.from(String(req.headers[HOOK_SECRET_HEADER] ?? ''));
  const expected = Buffer.from(secret);
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    throw new HttpError(401, 'Test hooks need this run\'s secret in the X-Devstack-Secret header (devstack/start prints where it is).');
  }
}

/** Answers a CORS preflight; true when the request was one. */
export function answerPreflight(req, res) {
  if (req.method !== 'OPTIONS') return false;
  res.writeHead(204);
  res.end();
  return true;
}

export function sendJson(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
  });
  res.end(text);
}

/**
 * The health answer. The PID header lets devstack/start tell its own process
 * from something else that happens to answer on the same port.
 */
export function sendHealth(res) {
  res.setHeader('X-Devstack-Pid', String(process.pid));
  sendJson(res, 200, { ok: true });
}

export function sendText(res, status, text, contentType = 'text/plain; charset=utf-8') {
  res.writeHead(status, { 'Content-Type': contentType, 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

export class HttpError extends Error {
  /** `body` is the JSON answer; {message} by default. */
  constructor(status, message, body) {
    super(message);
    this.status = status;
    this.body = body;
  }
}

/** How much of a body past the limit is still read (and dropped) so the client gets its 413. */
export const DISCARD_LIMIT = 64 * 1024 * 1024;

/**
 * Reads a request body. A body past `limit` bytes becomes an HttpError (413) that the
 * caller's error handling turns into an answer; text that is not JSON (readJsonBody) a 400.
 * A body past the limit is read to its end and dropped before the 413 goes out: a
 * server that answers while the client is still sending resets the connection, and the
 * client sees the reset instead of the answer. Past DISCARD_LIMIT the connection is
 * closed after the answer.
 */
export function readRawBody(req, { limit = 1024 * 1024, discardLimit = DISCARD_LIMIT } = {}) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let tooLarge = null;
    let settled = false;
    const settle = (fn, value) => {
      if (settled) return;
      settled = true;
      fn(value);
    };
    req.on('data', (chunk) => {
      size += chunk.length;
      if (tooLarge) {
        if (size > limit + discardLimit && !settled) {
          tooLarge.closeConnection = true;
          req.pause();
          settle(reject, tooLarge);
        }
      } else if (size > limit) {
        tooLarge = new HttpError(413, `Request body is larger than ${limit} bytes`);
        chunks.length = 0;
      } else {
        chunks.push(chunk);
      }
    });
    req.once('error', (err) => settle(reject, err));
    req.once('end', () => (tooLarge ? settle(reject, tooLarge) : settle(resolve, Buffer.concat(chunks))));
  });
}

/** The request body read as JSON (see readRawBody for the limits); undefined when empty. */
export async function readJsonBody(req, options) {
  const text = (await readRawBody(req, options)).toString('utf8');
  if (text.trim() === '') return undefined;
  try {
    return JSON.parse(text);
  } catch (err) {
    throw new HttpError(400, `Request body is not valid JSON: ${err.message}`);
  }
}

/** One line per request on stdout, written when the answer is done. */
export function logRequest(service, req, res) {
  const started = process.hrtime.bigint();
  res.on('close', () => {
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    const path = (req.url ?? '').split('?')[0];
    console.log(`${new Date().toISOString()} ${service} ${req.method} ${path} ${res.statusCode} ${ms.toFixed(1)}ms`);
  });
}

/** The port from an environment variable, or the default; a wrong value is a sentence. */
export function portFromEnv(env, name, fallback) {
  const raw = env[name];
  if (raw === undefined || raw.trim() === '') return fallback;
  const port = Number(raw);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`${name} must be a port number from 0 to 65535, not "${raw}".`);
  }
  return port;
}

/**
 * Runs `createServer()` on the loopback port named by `envVar` until SIGINT or
 * SIGTERM. Start-up problems end the process with one readable line.
 */
export async function runServer({ service, envVar, defaultPort, createServer }) {
  let server;
  try {
    const port = portFromEnv(process.env, envVar, defaultPort);
    server = await createServer();
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, LOOPBACK, () => {
        server.off('error', reject);
        resolve();
      });
    });
  } catch (err) {
    const message =
      err.code === 'EADDRINUSE'
        ? `port ${err.port} on ${LOOPBACK} is already in use; set ${envVar} to a free port.`
        : err.message;
    console.error(`${service}: cannot start: ${message}`);
    process.exit(1);
  }
  const { port } = server.address();
  console.log(`${new Date().toISOString()} ${service} listening on ${LOOPBACK}:${port}`);

  const stop = (signal) => {
    console.log(`${new Date().toISOString()} ${service} stopping (${signal})`);
    server.close(() => process.exit(0));
    server.closeAllConnections?.();
    // Open WebSockets or stuck clients must not keep a stop waiting.
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.once('SIGINT', stop);
  process.once('SIGTERM', stop);
  return server;
}
