// The environment of a function on the hosted platform's runtime: the database through
// its connection string (the server's own rights; handlers switch to the caller's role
// for what the caller may touch), tokens checked with the project's JWT secret, and the
// outside services configured by secrets (see backend/README.md).
import pg from 'npm:pg@8.23.1';
import { adaptersFromEnv } from './adapters.js';
import { verifyHs256 } from './jwt.js';

let env: unknown;

export function hostedEnv() {
  if (env) return env;
  const get = (name: string) => Deno.env.get(name) || undefined;
  const pool = new pg.Pool({ connectionString: get('DATABASE_URL'), max: 3 });
  const secret = get('JWT_SECRET') ?? '';
  env = {
    db: {
      transaction: async (work: (q: unknown) => Promise<unknown>) => {
        const client = await pool.connect();
        try {
          await client.query('begin');
          const q = async (sql: string, params: unknown[] = []) => (await client.query(sql, params)).rows;
          const result = await work(q);
          await client.query('commit');
          return result;
        } catch (err) {
          await client.query('rollback').catch(() => {});
          throw err;
        } finally {
          client.release();
        }
      },
    },
    verify: (token: string) => (secret ? verifyHs256(token, secret) : null),
    adapters: adaptersFromEnv(get),
    log: (line: string) => console.error(line),
  };
  return env;
}
