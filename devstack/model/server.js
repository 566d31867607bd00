#!/usr/bin/env node
// Local model server stand-in on 127.0.0.1:$DEVSTACK_MODEL_PORT (default 11434).
import { runServer } from '../lib/http.js';
import { createModelServer } from './app.js';

await runServer({
  service: 'model',
  envVar: 'DEVSTACK_MODEL_PORT',
  defaultPort: 11434,
  createServer: () => createModelServer(),
});
