// The speech-service stand-in: realtime listen sessions on /v1/listen, speaking the
// protocol as the native client uses it, plus test-only HTTP endpoints on the same port
// that show what each session received and script what the next ones answer.
//
//   GET    /health
//   GET    /devstack/v1/speech/sessions        every recorded session, oldest first
//   GET    /devstack/v1/speech/sessions/:id    one session
//   DELETE /devstack/v1/speech/sessions        forget them
//   POST   /devstack/v1/speech/script          queue a script for the next connection(s)
//   GET    /devstack/v1/speech/script          the scripts still queued
//   DELETE /devstack/v1/speech/script          drop them
import http from 'node:http';
import { WebSocket, WebSocketServer } from 'ws';
import { HttpError, logRequest, newHookSecret, readJsonBody, requireHookSecret, sendHealth, sendJson } from '../lib/http.js';
import { AudioMeter, dbfs, round } from './analysis.js';
import { demoScript } from './demoCall.js';
import { metadataMessage, newRequestId, readScript, resultsMessage, scriptView } from './results.js';

export const LISTEN_PATH = '/v1/listen';
export const SESSIONS_PATH = '/devstack/v1/speech/sessions';
export const SCRIPT_PATH = '/devstack/v1/speech/script';
const BYTES_PER_SECOND = 16000 * 2;
// Sessions kept for the endpoints; older ones are forgotten.
const KEPT_SESSIONS = 200;
const SCRIPT_BODY_LIMIT = 16 * 1024 * 1024;

// Query keys whose values could be credentials (token, api_key, key, secret…) never reach
// the log or the session records. "keyterm" is a vocabulary hint, not a key.
const SECRET_KEY = /token|secret|auth|password|(?:^|[_-])(?:api)?key$/i;

function shownValue(key, value) {
  return SECRET_KEY.test(key) ? '***' : value;
}

/** The query for the log, with credential-like values replaced. */
export function redactQuery(searchParams) {
  const shown = new URLSearchParams();
  for (const [key, value] of searchParams) shown.append(key, shownValue(key, value));
  const text = shown.toString();
  return text ? `?${text}` : '(none)';
}

/** Only the scheme word of an Authorization header ("Token", "Bearer"), never the credential. */
export function authorizationScheme(header) {
  if (!header) return 'none';
  return header.trim().split(/\s+/, 1)[0] || 'none';
}

/**
 * The scheme of a usable Authorization header: "Token <key>" or "Bearer <token>" with a
 * non-empty credential. Null for anything else.
 */
export function acceptedScheme(header) {
  if (typeof header !== 'string') return null;
  const match = /^(token|bearer)[ \t]+(\S.*)$/i.exec(header.trim());
  return match ? match[1] : null;
}

function log(text) {
  console.log(`${new Date().toISOString()} speech ${text}`);
}

// The answer the real service gives a handshake without usable credentials: no WebSocket
// is opened, so the client sees the HTTP status of its upgrade request.
function refuseUnauthorized(socket) {
  const requestId = newRequestId();
  const body = JSON.stringify({ err_code: 'INVALID_AUTH', err_msg: 'Invalid credentials.', request_id: requestId });
  socket.end(
    'HTTP/1.1 401 Unauthorized\r\n' +
      'Content-Type: application/json\r\n' +
      'dg-error: Invalid credentials.\r\n' +
      `dg-request-id: ${requestId}\r\n` +
      `Content-Length: ${Buffer.byteLength(body)}\r\n` +
      'Connection: close\r\n\r\n' +
      body,
  );
}

class ListenSession {
  constructor({ id, ws, url, scheme, script, demo }) {
    this.id = id;
    this.ws = ws;
    this.url = url;
    this.scheme = scheme;
    this.script = script;
    this.demo = demo;
    this.requestId = newRequestId();
    this.meter = new AudioMeter();
    this.openedAt = Date.now();
    this.closedAt = null;
    this.bytes = 0;
    this.frames = 0;
    this.firstByteAt = null;
    this.lastByteAt = null;
    this.keepAliveAt = [];
    this.closeStreamAt = null;
    this.ignored = [];
    this.resultsSent = [];
    this.next = 0;
    this.spokenUntil = 0;
    this.timer = null;
    this.closeTimer = null;
    this.closing = false;
    this.closedBy = null;
    this.sentClose = null;
    this.closeCode = null;
    this.closeReason = null;
    this.tag = `session ${id}`;
  }

  start() {
    if (this.script?.close) {
      const { code, reason, afterMs } = this.script.close;
      this.closeTimer = setTimeout(() => this.#closeWith(code, reason), afterMs);
    }
    this.#pump();
  }

  onMessage(data, isBinary) {
    if (isBinary) return this.#onAudio(data);
    const text = data.toString('utf8');
    let message = null;
    try {
      message = JSON.parse(text);
    } catch {
      // The bare word is accepted too; anything else that is not JSON is noted and skipped.
    }
    const type = text === 'KeepAlive' ? 'KeepAlive' : message?.type;
    if (type === 'KeepAlive') {
      this.keepAliveAt.push(Date.now());
      return;
    }
    if (type === 'CloseStream') {
      this.#finish();
      return;
    }
    this.ignored.push(message === null ? `text that is not JSON (${text.length} characters)` : `message of type ${JSON.stringify(type ?? null)}`);
    log(`${this.tag} ignored ${this.ignored.at(-1)}`);
  }

  onClose(code, reasonBuffer) {
    this.closedAt = Date.now();
    this.#stopTimers();
    this.closedBy ??= 'client';
    this.closeCode = this.sentClose?.code ?? code;
    this.closeReason = this.sentClose?.reason ?? reasonBuffer.toString('utf8');
    const seconds = ((this.closedAt - this.openedAt) / 1000).toFixed(1);
    log(`${this.tag} closed by the ${this.closedBy} with ${this.closeCode} after ${seconds}s, ${this.bytes} audio bytes received`);
  }

  #onAudio(data) {
    const now = Date.now();
    this.bytes += data.length;
    this.frames += 1;
    this.firstByteAt ??= now;
    this.lastByteAt = now;
    this.meter.push(data);
    if (!this.closing) this.#pump();
  }

  /** Sends every scripted result that is due, in order, and waits for the next one. */
  #pump() {
    clearTimeout(this.timer);
    this.timer = null;
    const results = this.script?.results ?? [];
    while (this.next < results.length && !this.closing) {
      const item = results[this.next];
      if (item.afterBytes !== undefined && this.bytes < item.afterBytes) return;
      if (item.afterMs !== undefined) {
        const wait = this.openedAt + item.afterMs - Date.now();
        if (wait > 0) {
          this.timer = setTimeout(() => this.#pump(), wait);
          return;
        }
      }
      this.next += 1;
      this.#sendResult(item);
    }
  }

  #sendResult(item) {
    const heard = this.bytes / BYTES_PER_SECOND;
    const start = Math.min(this.spokenUntil, heard);
    const message = resultsMessage({
      transcript: item.text,
      isFinal: item.isFinal,
      confidence: item.confidence,
      start,
      duration: Math.max(0, heard - start),
      requestId: this.requestId,
    });
    if (item.isFinal) this.spokenUntil = heard;
    this.#send(message);
    this.resultsSent.push({ at: Date.now(), text: item.text, is_final: item.isFinal });
  }

  /** CloseStream: the rest of the finals, the summary, then a normal close. */
  #finish() {
    if (this.closing) return;
    this.closeStreamAt = Date.now();
    this.#stopTimers();
    this.closing = true;
    const results = this.script?.results ?? [];
    for (; this.next < results.length; this.next += 1) {
      if (results[this.next].isFinal) this.#sendResult(results[this.next]);
    }
    this.#send(metadataMessage({ requestId: this.requestId, duration: this.bytes / BYTES_PER_SECOND, openedAt: this.openedAt }));
    this.#closeWith(1000, '');
  }

  #closeWith(code, reason) {
    this.#stopTimers();
    this.closing = true;
    if (this.ws.readyState !== WebSocket.OPEN) return;
    this.closedBy = 'server';
    this.sentClose = { code, reason };
    this.ws.close(code, reason);
  }

  #send(message) {
    if (this.ws.readyState === WebSocket.OPEN) this.ws.send(JSON.stringify(message));
  }

  #stopTimers() {
    clearTimeout(this.timer);
    clearTimeout(this.closeTimer);
    this.timer = null;
    this.closeTimer = null;
  }

  view() {
    const query = {};
    const pairs = [];
    for (const [key, raw] of this.url.searchParams) {
      const value = shownValue(key, raw);
      pairs.push([key, value]);
      if (!(key in query)) query[key] = value;
      else query[key] = [].concat(query[key], value);
    }
    const rms = this.meter.rms;
    const dominant = this.meter.dominantFrequency;
    return {
      id: this.id,
      open: this.closedAt === null,
      path: this.url.pathname,
      query,
      query_pairs: pairs,
      authorization: this.scheme,
      scripted: this.script !== null && !this.demo,
      demo: this.demo,
      opened_at: this.openedAt,
      closed_at: this.closedAt,
      bytes: this.bytes,
      frames: this.frames,
      samples: this.meter.samples,
      seconds: round(this.meter.seconds, 3),
      first_byte_at: this.firstByteAt,
      last_byte_at: this.lastByteAt,
      rms: round(rms, 5),
      rms_dbfs: dbfs(rms),
      dominant_hz: dominant === null ? null : round(dominant, 1),
      peaks: this.meter.peaks,
      windows: this.meter.windows,
      keep_alive_at: [...this.keepAliveAt],
      close_stream: this.closeStreamAt !== null,
      close_stream_at: this.closeStreamAt,
      results_sent: [...this.resultsSent],
      ignored: [...this.ignored],
      close_code: this.closeCode,
      close_reason: this.closeReason,
      closed_by: this.closedBy,
    };
  }
}

/**
 * @param {object} [options]
 * @param {boolean} [options.demo] without a queued script, play the built-in broker call
 * @param {(session: ListenSession) => void} [options.onSession] called for each new session
 * @param {string} [options.hookSecret] what the test hooks (/devstack/v1) require; a fresh one without it
 */
export function createSpeechServer({ demo = false, onSession, hookSecret = newHookSecret() } = {}) {
  const wss = new WebSocketServer({ noServer: true });
  const sessions = [];
  const scripts = [];
  let nextId = 1;

  function takeScript() {
    const head = scripts[0];
    if (!head) return null;
    head.remaining -= 1;
    if (head.remaining === 0) scripts.shift();
    return head.script;
  }

  async function handleHttp(req, res) {
    let path = (req.url ?? '').split('?')[0];
    while (path.length > 1 && path.endsWith('/')) path = path.slice(0, -1);
    const route = `${req.method} ${path}`;
    if (route === 'GET /health') return sendHealth(res);
    // Only the native shell talks to this service, and never over plain HTTP: the hooks
    // answer the tests alone, with the run's secret, and nothing here sends CORS headers.
    if (path.startsWith('/devstack/v1/')) requireHookSecret(req, hookSecret);
    if (route === `GET ${SESSIONS_PATH}`) return sendJson(res, 200, sessions.map((session) => session.view()));
    if (route === `DELETE ${SESSIONS_PATH}`) {
      const forgotten = sessions.splice(0).length;
      return sendJson(res, 200, { forgotten });
    }
    if (req.method === 'GET' && path.startsWith(`${SESSIONS_PATH}/`)) {
      const id = Number(path.slice(SESSIONS_PATH.length + 1));
      const session = sessions.find((one) => one.id === id);
      if (!session) throw new HttpError(404, `There is no session ${path.slice(SESSIONS_PATH.length + 1)}.`);
      return sendJson(res, 200, session.view());
    }
    if (route === `POST ${SCRIPT_PATH}`) {
      // A script may carry a result of several megabytes (a test of one enormous word).
      const script = readScript(await readJsonBody(req, { limit: SCRIPT_BODY_LIMIT }));
      scripts.push({ script, remaining: script.connections });
      return sendJson(res, 201, { queued: scriptView(script), pending: scripts.length });
    }
    if (route === `GET ${SCRIPT_PATH}`) {
      return sendJson(res, 200, scripts.map(({ script, remaining }) => ({ ...scriptView(script), remaining })));
    }
    if (route === `DELETE ${SCRIPT_PATH}`) {
      const dropped = scripts.splice(0).length;
      return sendJson(res, 200, { dropped });
    }
    throw new HttpError(404, 'Not found');
  }

  const server = http.createServer((req, res) => {
    logRequest('speech', req, res);
    handleHttp(req, res).catch((err) => {
      if (res.headersSent) return res.destroy(err);
      if (err instanceof HttpError) return sendJson(res, err.status, { message: err.message });
      console.error('speech: request failed:', err);
      sendJson(res, 500, { message: `Internal error: ${err.message}` });
    });
  });

  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname !== LISTEN_PATH) {
      log(`refused upgrade to ${url.pathname}`);
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    const scheme = acceptedScheme(req.headers.authorization);
    if (!scheme) {
      log(`refused a listen session: authorization ${authorizationScheme(req.headers.authorization)} is not usable (401)`);
      refuseUnauthorized(socket);
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => startSession(ws, url, scheme));
  });

  function startSession(ws, url, scheme) {
    const queued = takeScript();
    const script = queued ?? (demo ? demoScript() : null);
    const session = new ListenSession({ id: nextId++, ws, url, scheme, script, demo: queued === null && demo });
    sessions.push(session);
    if (sessions.length > KEPT_SESSIONS) sessions.shift();
    const answers = queued ? 'a script' : session.demo ? 'the demo call' : 'nothing';
    log(`${session.tag} opened: query ${redactQuery(url.searchParams)}, authorization ${scheme}, answers ${answers}`);
    ws.on('message', (data, isBinary) => session.onMessage(data, isBinary));
    ws.on('close', (code, reason) => session.onClose(code, reason));
    ws.on('error', (err) => log(`${session.tag} socket error: ${err.message}`));
    session.start();
    onSession?.(session);
  }

  // Open sessions would keep close() waiting for ever; a stopping stand-in drops them.
  const close = server.close.bind(server);
  server.close = (callback) => {
    for (const ws of wss.clients) ws.terminate();
    return close(callback);
  };
  server.wss = wss;
  server.sessions = sessions;
  return server;
}
