// Running SQL as the caller, the way the hosted platform's API layer does it: inside a
// transaction, the role switched to `anon` or `authenticated` and the caller's claims set,
// so that auth.uid() and the row-level security policies decide what the SQL may touch.
//
// `db` is any object with transaction(async (q) => …), where q(sql, params) answers rows:
// PGlite in the local stack, a `pg` pool on a server.

/** Who is calling: {role: 'anon'} or {role: 'authenticated', claims: the verified token's claims}. */
export const ANONYMOUS = Object.freeze({ role: 'anon', claims: null });

const ROLES = new Set(['anon', 'authenticated', 'service_role']);

/** Sets the transaction's role and claims; they end with the transaction. */
export async function assume(q, caller) {
  const role = caller?.role;
  if (!ROLES.has(role)) throw new Error(`unknown caller role ${JSON.stringify(role)}`);
  const claims = caller.claims ?? { role };
  await q(
    `select set_config('role', $1, true), set_config('request.jwt.claims', $2, true),
            set_config('request.jwt.claim.sub', $3, true), set_config('request.jwt.claim.role', $1, true),
            set_config('request.jwt.claim.email', $4, true)`,
    [role, JSON.stringify(claims), typeof claims.sub === 'string' ? claims.sub : '', typeof claims.email === 'string' ? claims.email : ''],
  );
}

/** Runs `work(q)` in one transaction as the caller. */
export function asCaller(db, caller, work) {
  return db.transaction(async (q) => {
    await assume(q, caller);
    return work(q);
  });
}

/** Runs `work(q)` in one transaction with the server's own rights (row rules do not apply). */
export function asService(db, work) {
  return db.transaction(async (q) => {
    await assume(q, { role: 'service_role', claims: { role: 'service_role' } });
    return work(q);
  });
}

/**
 * The database interface over a `pg` Pool (a real PostgreSQL server): query, transaction
 * (q(sql, params) → rows, q.exec(script)), exec, close. The hosted functions and the tests'
 * PostgreSQL 15 both use it.
 */
export function poolDatabase(pool) {
  return {
    engine: 'postgresql',
    raw: pool,
    query: async (sql, params = []) => (await pool.query(sql, params)).rows,
    transaction: async (work) => {
      const client = await pool.connect();
      try {
        await client.query('begin');
        const q = async (sql, params = []) => (await client.query(sql, params)).rows;
        q.exec = (sql) => client.query(sql);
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
    exec: async (sql) => {
      await pool.query(sql);
    },
    close: () => pool.end(),
  };
}
