// The migrations of backend/: numbered, forward-only, each runnable on a fresh database
// that has only what the hosted platform provides; on PGlite and on PostgreSQL 15.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { applyMigrations, migrationFiles } from '../backend/db.js';
import { engines, schemaSnapshot } from '../rules/engines.js';

describe('the migration files', () => {
  it('are numbered in order without repeats and never create what the platform provides', () => {
    const files = migrationFiles();
    assert.ok(files.length >= 3);
    // Numbers are handed out per change, so one may land before a lower one: a gap is fine, a repeat is not.
    assert.equal(files[0].version, '0001');
    files.slice(1).forEach((file, i) => assert.ok(Number(file.version) > Number(files[i].version), file.name));
    for (const file of files) {
      const sql = file.sql.replace(/--.*$/gm, '').toLowerCase();
      for (const forbidden of [/create\s+role/, /create\s+schema\s+(if\s+not\s+exists\s+)?auth\b/, /create\s+(table|function|or\s+replace\s+function)\s+auth\./]) {
        assert.doesNotMatch(sql, forbidden, `${file.name} must leave ${forbidden} to the platform`);
      }
    }
  });
});

for (const engine of engines()) {
  describe(`migrations on ${engine.name}`, () => {
    const open = [];
    const fresh = async (options) => {
      const db = await engine.open(options);
      open.push(db);
      return db;
    };
    after(() => Promise.all(open.map((db) => db.close())));

    let complete;
    before(async () => {
      complete = await fresh();
    });

    it('runs again as a no-op', async () => {
      const before = await schemaSnapshot(complete);
      assert.deepEqual(await applyMigrations(complete), []);
      assert.deepEqual(await schemaSnapshot(complete), before);
    });

    it('applied by hand a second time, fails cleanly and changes nothing', async () => {
      const before = await schemaSnapshot(complete);
      for (const file of migrationFiles()) {
        await assert.rejects(complete.transaction((q) => q.exec(file.sql)), /already exists/, file.name);
      }
      assert.deepEqual(await schemaSnapshot(complete), before);
    });

    it('reaches the same schema upgraded, with data in it, as fresh', async () => {
      const files = migrationFiles();
      const upgraded = await fresh({ migrate: false });
      const last = files.at(-1).version;
      const previous = files.at(-2).version;
      assert.equal((await applyMigrations(upgraded, { upTo: previous })).length, files.length - 1);
      await upgraded.query(`insert into auth.users (id, email) values ('00000000-0000-4000-8000-000000000001', 'a@b.test')`);
      await upgraded.query(`insert into public.loads (user_id, rate) values ('00000000-0000-4000-8000-000000000001', '$1')`);
      assert.deepEqual(await applyMigrations(upgraded), [files.at(-1).name]);
      assert.ok(last > previous);
      assert.deepEqual(await schemaSnapshot(upgraded), await schemaSnapshot(complete));
      assert.equal((await upgraded.query('select rate from public.loads'))[0].rate, '$1');
    });

    it('stops, with a sentence, when an applied migration was edited', async () => {
      const edited = migrationFiles().map((file, i) => (i === 0 ? { ...file, checksum: 'changed' } : file));
      await assert.rejects(applyMigrations(complete, { files: edited }), /0001_.*was changed after it was applied/);
    });

    it('leaves nothing behind when a migration fails halfway', async () => {
      const db = await fresh({ migrate: false });
      const broken = [{ version: '0001', name: '0001_broken.sql', checksum: 'x', sql: 'create table public.half (id int); select 1/0;' }];
      await assert.rejects(applyMigrations(db, { files: broken }), /0001_broken\.sql failed: division by zero/);
      assert.deepEqual(await db.query(`select to_regclass('public.half') as t`), [{ t: null }]);
      assert.deepEqual(await db.query('select version from migrations.applied'), []);
    });
  });
}
