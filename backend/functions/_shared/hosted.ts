// The environment of a function on the hosted platform's runtime: the database through
// its connection string (the server's own rights; handlers switch to the caller's role
// for what the caller may touch), tokens checked with the project's JWT secret, and the
// outside services configured by secrets (see backend/README.md).
import pg from 'npm:pg@8.23.1';
import { adaptersFromEnv } from './adapters.js';
import { poolDatabase } from './db.js';
import { verifyHs256 } from './jwt.js';

let env: unknown;

export function hostedEnv() {
  if (env) return env;
  const get = (name: string) => Deno.env.get(name) || undefined;
  const pool = new pg.Pool({ connectionString: get('DATABASE_URL'), max: 3 });
  const secret = get('JWT_SECRET') ?? '';
  env = {
    db: poolDatabase(pool),
    verify: (token: string) => (secret ? verifyHs256(token, secret) : null),
    adapters: adaptersFromEnv(get),
    log: (line: string) => console.error(line),
    // The address clients reach the functions at, for the package links of the update manifest.
    publicUrl: get('PUBLIC_URL'),
    // The back office's usage weeks start on Monday in this zone.
    usageTimezone: get('USAGE_TIMEZONE'),
  };
  return env;
}
