#!/usr/bin/env node
// Telephony stand-in on 127.0.0.1:$DEVSTACK_TELEPHONY_PORT (default 54350).
// DEVSTACK_HOOK_SECRET is what the test hooks require (devstack/start hands the run's in).
import { runServer } from '../lib/http.js';
import { createTelephonyServer } from './app.js';

await runServer({
  service: 'telephony',
  envVar: 'DEVSTACK_TELEPHONY_PORT',
  defaultPort: 54350,
  createServer: () => createTelephonyServer({ hookSecret: process.env.DEVSTACK_HOOK_SECRET?.trim() || undefined }),
});
