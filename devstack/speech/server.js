#!/usr/bin/env node
// Speech-service stand-in on 127.0.0.1:$DEVSTACK_SPEECH_PORT (default 54330).
import { runServer } from '../lib/http.js';
import { createSpeechServer } from './app.js';

await runServer({
  service: 'speech',
  envVar: 'DEVSTACK_SPEECH_PORT',
  defaultPort: 54330,
  createServer: () => createSpeechServer(),
});
