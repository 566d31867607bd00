// The local model server stand-in. It answers on the same loopback port and
// paths as the real local model server; generation is added by later work.
import http from 'node:http';
import { answerPreflight, logRequest, sendHealth, sendJson, setCorsHeaders } from '../lib/http.js';

export function createModelServer() {
  return http.createServer((req, res) => {
    logRequest('model', req, res);
    setCorsHeaders(res);
    if (answerPreflight(req, res)) return;
    const path = (req.url ?? '').split('?')[0];
    if (req.method === 'GET' && path === '/health') return sendHealth(res);
    if (req.method === 'POST' && path === '/api/generate') {
      req.resume();
      return sendJson(res, 501, { error: 'The devstack model stand-in does not generate yet.' });
    }
    sendJson(res, 404, { error: 'Not found' });
  });
}
