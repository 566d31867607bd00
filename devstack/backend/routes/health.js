import { sendJson } from '../../lib/http.js';

export const routes = [{ method: 'GET', path: '/health', handler: ({ res }) => sendJson(res, 200, { ok: true }) }];
