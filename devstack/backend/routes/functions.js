// Server functions under /functions/v1: each is a handler of backend/functions (Request →
// Response), called here as the hosted runtime would call it, with the local stack's
// environment: this PGlite database, this stand-in's token check, the local adapters.
import { Readable } from 'node:stream';
import { FUNCTIONS, PUBLIC_FUNCTIONS } from '../../../backend/functions/index.js';
import { HttpError, LOOPBACK, readRawBody, sendJson } from '../../lib/http.js';
import { callerOf, findUser } from '../accounts.js';
import { verifyJwt } from '../crypto.js';

function functionEnv(ctx) {
  return {
    db: ctx.db,
    adapters: ctx.adapters,
    // A token counts while it is valid and its account still exists.
    verify: async (token) => {
      const claims = verifyJwt(token, ctx.config.jwtSecret);
      if (!claims || !(await findUser(ctx.db.query, claims.sub))) return null;
      return claims;
    },
    log: (line) => console.error(`backend: ${line}`),
    // The address clients reach this stand-in at, as the hosted runtime's PUBLIC_URL: the
    // loopback socket it answers on, never the request's Host header.
    publicUrl: ctx.config.publicUrl ?? `http://${LOOPBACK}:${ctx.req.socket.localPort}`,
  };
}

async function invoke(ctx) {
  const handler = FUNCTIONS[ctx.params.name];
  if (!handler) throw new HttpError(404, 'Requested function was not found', { code: 'NOT_FOUND', message: 'Requested function was not found' });
  // The platform's gateway checks the public key before a function runs, except for the
  // functions deployed without that check.
  if (!PUBLIC_FUNCTIONS.has(ctx.params.name)) {
    try {
      callerOf(ctx);
    } catch (err) {
      if (err instanceof HttpError) return sendJson(ctx.res, 401, { error: 'Please sign in again.' });
      throw err;
    }
  }
  const body = await readRawBody(ctx.req);
  const headers = new Headers();
  for (const [name, value] of Object.entries(ctx.req.headers)) {
    if (typeof value === 'string') headers.set(name, value);
  }
  const request = new Request(`http://${ctx.req.headers.host ?? 'localhost'}${ctx.req.url}`, {
    method: ctx.req.method,
    headers,
    body: ctx.req.method === 'GET' || ctx.req.method === 'HEAD' ? undefined : body,
  });
  const response = await handler(request, functionEnv(ctx));
  const out = {};
  response.headers.forEach((value, name) => {
    out[name] = value;
  });
  ctx.res.writeHead(response.status, out);
  if (!response.body) return ctx.res.end();
  Readable.fromWeb(response.body).pipe(ctx.res);
}

export const routes = [
  { method: 'POST', path: '/functions/v1/:name', handler: invoke },
  { method: 'GET', path: '/functions/v1/:name', handler: invoke },
];
