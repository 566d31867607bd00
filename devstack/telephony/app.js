// The telephony stand-in: the vendor's OAuth (JWT-bearer grant, refresh, revoke), the
// WebSocket token, the Call Control probe, and the notification socket in the protocol
// the vendor's subscriptions client speaks: a ConnectionDetails frame first, REST calls
// over the socket as ClientRequest frames ([meta, body] JSON arrays), notifications as
// ServerNotification frames, Heartbeat answered. Test hooks (run's secret) play scripted
// calls, drop the socket, revoke a JWT and make a phase answer an error.
import http from 'node:http';
import { randomBytes } from 'node:crypto';
import { WebSocketServer } from 'ws';
import {
  HttpError,
  answerPreflight,
  logRequest,
  newHookSecret,
  readJsonBody,
  readRawBody,
  requireHookSecret,
  sendHealth,
  sendJson,
} from '../lib/http.js';

export const DEFAULT_CLIENT_ID = 'devstackRcClientId';
export const DEFAULT_CLIENT_SECRET = 'devstackRcClientSecret';
const PAGE_ORIGINS = ['rozeviz://app'];
const PHASES = ['token', 'wstoken', 'probe', 'subscription'];
const TELEPHONY_FILTER = '/restapi/v1.0/account/~/extension/~/telephony/sessions';

const token = () => randomBytes(18).toString('base64url');

/** A JWT the stand-in accepts: unsigned, its payload names the extension (sub) and may expire (exp). */
export function makeJwt({ extensionId = '101', exp } = {}) {
  const part = (obj) => Buffer.from(JSON.stringify(obj)).toString('base64url');
  return `${part({ alg: 'none', typ: 'JWT' })}.${part({ sub: String(extensionId), ...(exp ? { exp } : {}) })}.devstack`;
}

function readJwt(text) {
  const [, payload, signature] = String(text ?? '').split('.');
  if (!payload || signature !== 'devstack') return null;
  try {
    const data = JSON.parse(Buffer.from(payload, 'base64url').toString('utf8'));
    return typeof data?.sub === 'string' ? data : null;
  } catch {
    return null;
  }
}

function setCors(req, res) {
  res.setHeader('Vary', 'Origin');
  if (!PAGE_ORIGINS.includes(req.headers.origin)) return;
  res.setHeader('Access-Control-Allow-Origin', req.headers.origin);
  res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, DELETE, OPTIONS');
  res.setHeader('Access-Control-Allow-Headers', req.headers['access-control-request-headers'] ?? 'authorization, content-type');
  res.setHeader('Access-Control-Max-Age', '600');
}

export function createTelephonyServer({
  hookSecret = newHookSecret(),
  clientId = process.env.DEVSTACK_RC_CLIENT_ID?.trim() || DEFAULT_CLIENT_ID,
  clientSecret = process.env.DEVSTACK_RC_CLIENT_SECRET?.trim() || DEFAULT_CLIENT_SECRET,
} = {}) {
  const state = {
    access: new Map(), // access token -> { jwt, extensionId }
    refresh: new Map(), // refresh token -> { jwt, extensionId }
    wsTokens: new Map(), // ws token -> extensionId
    revokedJwts: new Set(),
    failures: new Map(), // phase -> { status, times }
    sockets: new Set(), // { ws, extensionId, subscriptionId, wsc, sequence }
    events: [], // what the hooks sent, for the tests
  };
  let port = 0;

  const failFor = (phase) => {
    const f = state.failures.get(phase);
    if (!f) return null;
    if (f.times !== undefined && --f.times <= 0) state.failures.delete(phase);
    return f.status;
  };
  const failureBody = (phase, status) => {
    if (phase === 'token' && status === 401) return { error: 'invalid_client', error_description: 'Invalid client' };
    if (status === 403)
      return {
        errorCode: 'CMN-401',
        message: 'In order to call this API endpoint, application needs to have permission',
        errors: [{ errorCode: 'CMN-401', permissionName: phase === 'probe' ? 'CallControl' : 'SubscriptionWebSocket' }],
      };
    if (status === 401) return { errorCode: 'TokenInvalid', message: 'Token not found' };
    return { errorCode: 'CMN-211', message: 'Service temporarily unavailable' };
  };

  const issue = (grant) => {
    const access = token();
    const refresh = token();
    state.access.set(access, grant);
    state.refresh.set(refresh, grant);
    return {
      access_token: access,
      token_type: 'bearer',
      expires_in: 3600,
      refresh_token: refresh,
      refresh_token_expires_in: 604800,
      scope: 'CallControl WebSocketsSubscription',
      owner_id: grant.extensionId,
      endpoint_id: 'devstack-endpoint',
    };
  };

  const bearer = (req) => {
    const m = /^Bearer (.+)$/i.exec(req.headers.authorization ?? '');
    const grant = m ? state.access.get(m[1]) : undefined;
    if (!grant || state.revokedJwts.has(grant.jwt)) throw new HttpError(401, 'Token not found', { errorCode: 'TokenInvalid', message: 'Token not found' });
    return grant;
  };

  async function tokenGrant(req) {
    const auth = /^Basic (.+)$/i.exec(req.headers.authorization ?? '');
    const [id, secret] = auth ? Buffer.from(auth[1], 'base64').toString('utf8').split(':') : [];
    const form = new URLSearchParams((await readRawBody(req)).toString('utf8'));
    const failed = failFor('token');
    if (failed) throw new HttpError(failed, 'failed', failureBody('token', failed));
    if (id !== clientId || secret !== clientSecret)
      throw new HttpError(401, 'Invalid client', { error: 'invalid_client', error_description: 'Invalid client' });
    const grantType = form.get('grant_type');
    if (grantType === 'urn:ietf:params:oauth:grant-type:jwt-bearer') {
      const jwt = form.get('assertion') ?? '';
      const data = readJwt(jwt);
      if (!data) throw new HttpError(400, 'bad jwt', { error: 'invalid_grant', error_description: 'Invalid JWT assertion' });
      if (state.revokedJwts.has(jwt)) throw new HttpError(400, 'revoked', { error: 'invalid_grant', error_description: 'JWT token is revoked' });
      if (typeof data.exp === 'number' && data.exp * 1000 < Date.now())
        throw new HttpError(400, 'expired', { error: 'invalid_grant', error_description: 'JWT token is expired' });
      return issue({ jwt, extensionId: data.sub });
    }
    if (grantType === 'refresh_token') {
      const grant = state.refresh.get(form.get('refresh_token') ?? '');
      if (!grant || state.revokedJwts.has(grant.jwt))
        throw new HttpError(400, 'revoked', { error: 'invalid_grant', error_description: 'Token is revoked' });
      return issue(grant);
    }
    throw new HttpError(400, 'grant', { error: 'unsupported_grant_type', error_description: 'Unsupported grant type' });
  }

  function send(socket, meta, body) {
    socket.ws.send(JSON.stringify(body === undefined ? [meta] : [meta, body]));
  }

  function notify(extensionId, body) {
    let delivered = 0;
    for (const socket of state.sockets) {
      if (socket.extensionId !== extensionId || !socket.subscriptionId) continue;
      socket.sequence += 1;
      send(
        socket,
        { type: 'ServerNotification', messageId: token(), status: 200, wsc: { token: socket.wsc, sequence: socket.sequence } },
        { uuid: token(), event: TELEPHONY_FILTER, timestamp: new Date().toISOString(), subscriptionId: socket.subscriptionId, ownerId: extensionId, body },
      );
      delivered += 1;
    }
    state.events.push({ at: Date.now(), extensionId, body });
    return delivered;
  }

  // A scripted call: each step is one telephony-session notification of the own party.
  function partyBody({ sessionId, sequence, code, direction, extensionId, deviceId, otherNumber, otherName, extraParties = [] }) {
    const own = direction === 'Outbound' ? 'from' : 'to';
    const other = own === 'from' ? 'to' : 'from';
    return {
      telephonySessionId: sessionId,
      sequence,
      eventTime: new Date().toISOString(),
      parties: [
        ...extraParties,
        {
          id: `p-${sessionId}`,
          extensionId,
          direction,
          status: { code },
          [own]: { phoneNumber: '+15550100000', deviceId, extensionId },
          [other]: { ...(otherNumber ? { phoneNumber: otherNumber } : {}), ...(otherName ? { name: otherName } : {}) },
        },
      ],
    };
  }

  async function hook(req, res, path) {
    requireHookSecret(req, hookSecret);
    const body = (await readJsonBody(req)) ?? {};
    if (path === '/devstack/v1/telephony/jwt') return sendJson(res, 200, { jwt: makeJwt(body), clientId, clientSecret });
    if (path === '/devstack/v1/telephony/notify') return sendJson(res, 200, { delivered: notify(String(body.extensionId ?? '101'), body.body) });
    if (path === '/devstack/v1/telephony/call') {
      const call = {
        sessionId: body.sessionId ?? `s-${token()}`,
        direction: body.direction === 'Outbound' ? 'Outbound' : 'Inbound',
        extensionId: String(body.extensionId ?? '101'),
        deviceId: body.deviceId ?? 'devstack-softphone',
        otherNumber: body.otherNumber ?? '+15125550147',
        otherName: body.otherName ?? 'Lone Star Freight',
        extraParties: Array.isArray(body.extraParties) ? body.extraParties : [],
      };
      const steps = Array.isArray(body.steps) ? body.steps : ['Setup', 'Proceeding', 'Answered'];
      let delivered = 0;
      steps.forEach((step, i) => {
        const { code, sequence } = typeof step === 'string' ? { code: step, sequence: i + 1 } : step;
        delivered = notify(call.extensionId, partyBody({ ...call, code, sequence: sequence ?? i + 1 }));
      });
      return sendJson(res, 200, { sessionId: call.sessionId, delivered });
    }
    if (path === '/devstack/v1/telephony/drop') {
      const count = state.sockets.size;
      for (const socket of state.sockets) socket.ws.terminate();
      return sendJson(res, 200, { dropped: count });
    }
    if (path === '/devstack/v1/telephony/revoke') {
      state.revokedJwts.add(String(body.jwt ?? ''));
      for (const socket of state.sockets) socket.ws.terminate();
      return sendJson(res, 200, { revoked: true });
    }
    if (path === '/devstack/v1/telephony/fail') {
      if (!PHASES.includes(body.phase) || ![401, 403, 503].includes(body.status))
        throw new HttpError(400, `phase must be one of ${PHASES.join(', ')} and status 401, 403 or 503`);
      state.failures.set(body.phase, { status: body.status, times: body.times });
      return sendJson(res, 200, { ok: true });
    }
    if (path === '/devstack/v1/telephony/reset') {
      state.failures.clear();
      state.revokedJwts.clear();
      return sendJson(res, 200, { ok: true });
    }
    if (path === '/devstack/v1/telephony/state')
      return sendJson(res, 200, { sockets: [...state.sockets].map((s) => ({ extensionId: s.extensionId, subscribed: Boolean(s.subscriptionId) })), tokens: state.access.size });
    throw new HttpError(404, `No hook ${path}`);
  }

  async function handle(req, res) {
    const url = new URL(req.url ?? '/', 'http://x');
    const path = url.pathname;
    if (path === '/health') return sendHealth(res);
    if (path.startsWith('/devstack/')) return hook(req, res, path);
    setCors(req, res);
    if (answerPreflight(req, res)) return undefined;
    if (req.method === 'POST' && path === '/restapi/oauth/token') return sendJson(res, 200, await tokenGrant(req));
    if (req.method === 'POST' && path === '/restapi/oauth/revoke') {
      const form = new URLSearchParams((await readRawBody(req)).toString('utf8'));
      const t = form.get('token') ?? '';
      state.access.delete(t);
      return sendJson(res, 200, {});
    }
    if (req.method === 'POST' && path === '/restapi/oauth/wstoken') {
      const grant = bearer(req);
      const failed = failFor('wstoken');
      if (failed) throw new HttpError(failed, 'failed', failureBody('wstoken', failed));
      const ws = token();
      state.wsTokens.set(ws, grant);
      return sendJson(res, 200, { uri: `ws://127.0.0.1:${port}/ws`, ws_access_token: ws, expires_in: 600 });
    }
    const probe = /^\/restapi\/v1\.0\/account\/~\/telephony\/sessions\/([^/]+)$/.exec(path);
    if (req.method === 'GET' && probe) {
      bearer(req);
      const failed = failFor('probe');
      if (failed) throw new HttpError(failed, 'failed', failureBody('probe', failed));
      throw new HttpError(404, 'not found', { errorCode: 'TAS-102', message: `Telephony session with id [${probe[1]}] not found` });
    }
    throw new HttpError(404, `No ${req.method} ${path} here`, { errorCode: 'CMN-102', message: 'Resource not found' });
  }

  const server = http.createServer((req, res) => {
    logRequest('telephony', req, res);
    handle(req, res).catch((err) => {
      if (res.headersSent) return res.destroy();
      if (err instanceof HttpError) return sendJson(res, err.status, err.body ?? { message: err.message });
      console.error('telephony:', err);
      return sendJson(res, 500, { message: 'stand-in failure' });
    });
  });

  const wss = new WebSocketServer({ noServer: true });
  server.on('upgrade', (req, sock, head) => {
    const url = new URL(req.url ?? '/', 'http://x');
    const grant = state.wsTokens.get(url.searchParams.get('access_token') ?? '');
    if (url.pathname !== '/ws' || !grant || state.revokedJwts.has(grant.jwt)) {
      sock.end('HTTP/1.1 401 Unauthorized\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, sock, head, (ws) => {
      const recovering = url.searchParams.get('wsc');
      const socket = { ws, extensionId: grant.extensionId, subscriptionId: null, wsc: token(), sequence: 0 };
      state.sockets.add(socket);
      ws.on('close', () => state.sockets.delete(socket));
      // Sessions are never kept across sockets here: a recovery always reports failure,
      // so the client subscribes again.
      send(socket, { type: 'ConnectionDetails', messageId: token(), status: 200, wsc: { token: socket.wsc, sequence: 0 } }, {
        creationTime: new Date().toISOString(),
        maxConnectionsPerSession: 1,
        recoveryBufferSize: 100,
        recoveryTimeout: 180,
        idleTimeout: 900,
        absoluteTimeout: 86400,
        maxActiveRequests: 10,
        ...(recovering ? { recoveryState: 'Failed', recoveryErrorCode: 'WSG-1001' } : {}),
      });
      ws.on('message', (data) => {
        let frame;
        try {
          frame = JSON.parse(String(data));
        } catch {
          return;
        }
        const [meta, body] = Array.isArray(frame) ? frame : [];
        if (meta?.type === 'Heartbeat') return send(socket, { type: 'Heartbeat', messageId: meta.messageId, status: 200 });
        if (meta?.type !== 'ClientRequest') return undefined;
        const answer = (status, payload) => send(socket, { type: 'ClientRequest', messageId: meta.messageId, status, headers: {}, wsc: { token: socket.wsc, sequence: socket.sequence } }, payload);
        if (meta.method === 'POST' && meta.path === '/restapi/v1.0/subscription') {
          const failed = failFor('subscription');
          if (failed) return answer(failed, failureBody('subscription', failed));
          const filters = Array.isArray(body?.eventFilters) ? body.eventFilters : [];
          socket.subscriptionId = token();
          return answer(200, {
            id: socket.subscriptionId,
            status: 'Active',
            eventFilters: filters,
            expiresIn: 900,
            deliveryMode: { transportType: 'WebSocket' },
          });
        }
        const sub = /^\/restapi\/v1\.0\/subscription\/([^/]+)$/.exec(meta.path ?? '');
        if (sub && meta.method === 'DELETE') {
          if (socket.subscriptionId === sub[1]) socket.subscriptionId = null;
          return answer(204);
        }
        if (sub && meta.method === 'PUT') return answer(socket.subscriptionId === sub[1] ? 200 : 404, { id: sub[1], status: 'Active' });
        return answer(404, { errorCode: 'CMN-102', message: 'Resource not found' });
      });
    });
  });

  const listen = server.listen.bind(server);
  server.listen = (...args) => {
    server.once('listening', () => {
      port = server.address().port;
    });
    return listen(...args);
  };
  const close = server.close.bind(server);
  server.close = (cb) => {
    for (const socket of state.sockets) socket.ws.terminate();
    wss.close();
    return close(cb);
  };
  return server;
}
