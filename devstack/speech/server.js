#!/usr/bin/env node
// Speech-service stand-in on 127.0.0.1:$DEVSTACK_SPEECH_PORT (default 54330).
// DEVSTACK_SPEECH_DEMO=1 plays a built-in broker call to sessions that have no script.
// DEVSTACK_HOOK_SECRET is what the test hooks require (devstack/start hands the run's in).
import { runServer } from '../lib/http.js';
import { createSpeechServer } from './app.js';

const demo = ['1', 'true', 'yes', 'on'].includes((process.env.DEVSTACK_SPEECH_DEMO ?? '').trim().toLowerCase());

await runServer({
  service: 'speech',
  envVar: 'DEVSTACK_SPEECH_PORT',
  defaultPort: 54330,
  createServer: () => createSpeechServer({ demo, hookSecret: process.env.DEVSTACK_HOOK_SECRET?.trim() || undefined }),
});
