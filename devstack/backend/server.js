#!/usr/bin/env node
// Backend stand-in on 127.0.0.1:$DEVSTACK_BACKEND_PORT (default 54321).
import { runServer } from '../lib/http.js';
import { createBackend } from './app.js';

await runServer({
  service: 'backend',
  envVar: 'DEVSTACK_BACKEND_PORT',
  defaultPort: 54321,
  createServer: () => createBackend(),
});
