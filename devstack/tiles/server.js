#!/usr/bin/env node
// Map tile stand-in on 127.0.0.1:$DEVSTACK_TILES_PORT (default 54340).
import { runServer } from '../lib/http.js';
import { createTileServer } from './app.js';

await runServer({
  service: 'tiles',
  envVar: 'DEVSTACK_TILES_PORT',
  defaultPort: 54340,
  createServer: () => createTileServer(),
});
