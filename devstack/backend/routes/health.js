import { sendHealth } from '../../lib/http.js';

export const routes = [{ method: 'GET', path: '/health', handler: ({ res }) => sendHealth(res) }];
