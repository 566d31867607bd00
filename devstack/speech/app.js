// The speech-service stand-in: WebSocket listen sessions on /v1/listen and a
// health check on the same port. A session accepts audio as binary frames;
// answering with transcripts is added by later work (see onSession).
import http from 'node:http';
import { WebSocketServer } from 'ws';
import { logRequest, sendHealth, sendJson, setCorsHeaders } from '../lib/http.js';

export const LISTEN_PATH = '/v1/listen';

// Query keys whose values could be credentials never reach the log.
const SECRET_KEY = /token|key|secret|auth|password/i;

/** The query for the log, with credential-like values replaced. */
export function redactQuery(searchParams) {
  const shown = new URLSearchParams();
  for (const [key, value] of searchParams) shown.append(key, SECRET_KEY.test(key) ? '***' : value);
  const text = shown.toString();
  return text ? `?${text}` : '(none)';
}

/** Only the scheme word of an Authorization header ("Token", "Bearer"), never the credential. */
export function authorizationScheme(header) {
  if (!header) return 'none';
  return header.trim().split(/\s+/, 1)[0] || 'none';
}

/**
 * @param {object} [options]
 * @param {(session: object) => void} [options.onSession] called for each new session
 *   with { socket, url, receivedBytes }; the hook later scripted answers attach to.
 */
export function createSpeechServer({ onSession } = {}) {
  const wss = new WebSocketServer({ noServer: true });

  const server = http.createServer((req, res) => {
    logRequest('speech', req, res);
    setCorsHeaders(res);
    const path = (req.url ?? '').split('?')[0];
    if (req.method === 'GET' && path === '/health') return sendHealth(res);
    sendJson(res, 404, { message: 'Not found' });
  });

  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname !== LISTEN_PATH) {
      console.log(`${new Date().toISOString()} speech refused upgrade to ${url.pathname}`);
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => startSession(ws, req, url));
  });

  let nextId = 1;
  function startSession(ws, req, url) {
    const session = { id: nextId++, socket: ws, url, receivedBytes: 0, startedAt: Date.now() };
    const tag = `speech session ${session.id}`;
    const log = (text) => console.log(`${new Date().toISOString()} ${tag} ${text}`);
    log(`opened: query ${redactQuery(url.searchParams)}, authorization ${authorizationScheme(req.headers.authorization)}`);

    ws.on('message', (data, isBinary) => {
      if (isBinary) {
        session.receivedBytes += data.length;
        return;
      }
      const text = data.toString('utf8');
      if (text === 'KeepAlive') return;
      let message;
      try {
        message = JSON.parse(text);
      } catch {
        return log(`ignored a text frame that is not JSON (${text.length} characters)`);
      }
      if (message?.type === 'KeepAlive') return;
      if (message?.type === 'CloseStream') {
        log('CloseStream received');
        ws.close(1000);
        return;
      }
      log(`ignored a control message of type ${JSON.stringify(message?.type ?? null)}`);
    });
    ws.on('close', (code) => {
      const seconds = ((Date.now() - session.startedAt) / 1000).toFixed(1);
      log(`closed with ${code} after ${seconds}s, ${session.receivedBytes} audio bytes received`);
    });
    ws.on('error', (err) => log(`socket error: ${err.message}`));
    onSession?.(session);
  }

  // Open sessions would keep close() waiting for ever; a stopping stand-in drops them.
  const close = server.close.bind(server);
  server.close = (callback) => {
    for (const ws of wss.clients) ws.terminate();
    return close(callback);
  };
  server.wss = wss;
  return server;
}
