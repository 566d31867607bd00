// The backend's driver message is generated from the pages' own builder; a change there
// must be carried over (node scripts/gen-driver-message.mjs) before it ships.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { it } from 'node:test';
import { generated } from '../../scripts/gen-driver-message.mjs';

it("the backend's driver message builder is the pages' one, generated afresh", async () => {
  const committed = readFileSync(new URL('../../backend/functions/_shared/driverMessage.js', import.meta.url), 'utf8');
  assert.equal(committed, await generated(), 'run node scripts/gen-driver-message.mjs');
});
