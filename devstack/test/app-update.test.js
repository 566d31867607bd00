// The update check, called as the hosted runtime calls it, on the rules fixture's database
// with releases of our own and a fake release store.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import handler, { compareVersions, parseVersion } from '../../backend/functions/app-update/handler.js';
import { engines } from '../rules/engines.js';
import { writeFixture } from '../rules/fixture.js';

const [pglite] = engines();

describe('app-update', () => {
  let db;
  let env;
  const packages = new Map();
  before(async () => {
    db = await pglite.open();
    await writeFixture(db);
    env = {
      db,
      adapters: {
        releasePackage: async (object) => {
          const p = packages.get(object);
          return { body: new Blob([p.bytes]).stream(), size: p.sized ? p.bytes.length : null };
        },
      },
      log: () => {},
      publicUrl: 'https://api.example.test/',
    };
  });
  after(() => db?.close());

  const release = (version, fields = {}) =>
    db.query(
      `insert into public.releases (version, notes, published, store_live, required, store_product_id, package_object, package_signature)
       values ($1, $2, $3, $4, $5, $6, $7, $8)`,
      [version, fields.notes ?? `v${version}`, fields.published ?? true, fields.store_live ?? false, fields.required ?? false,
        fields.store_product_id ?? null, `${version}.tar.gz`, 'untrusted comment: x\nsig'],
    );
  beforeEach(async () => {
    await db.query('delete from public.releases');
    packages.clear();
  });

  const get = async (query, init = {}) => {
    const response = await handler(new Request(`http://functions.test/functions/v1/app-update?${query}`, init), env);
    const text = await response.text();
    return { status: response.status, headers: response.headers, text, body: text ? JSON.parse(text) : null };
  };

  it('orders versions as semantic versions do', () => {
    const order = ['0.9.3-alpha', '0.9.3-alpha.1', '0.9.3-alpha.beta', '0.9.3-beta.2', '0.9.3-beta.11', '0.9.3', '0.9.4', '0.10.0', '1.0.0'];
    for (let i = 0; i + 1 < order.length; i++) {
      assert.equal(compareVersions(parseVersion(order[i]), parseVersion(order[i + 1])), -1, `${order[i]} < ${order[i + 1]}`);
      assert.equal(compareVersions(parseVersion(order[i + 1]), parseVersion(order[i])), 1);
    }
    for (const bad of ['', '1.2', '01.2.3', 'v1.2.3', '1.2.3-']) assert.equal(parseVersion(bad), null, bad);
  });

  it("the page's check: the newest published release strictly newer, and whether any newer one is required", async () => {
    await release('0.9.3', { required: true });
    await release('0.9.4', { required: true });
    await release('0.9.5', { notes: 'Faster fields\nFixes' });
    await release('0.9.6', { published: false });
    await release('0.9.5-rc.1', { store_live: true, store_product_id: 'ABCDEFGHIJ12' });
    assert.deepEqual((await get('current=0.9.3&channel=direct')).body, {
      update: { version: '0.9.5', notes: 'Faster fields\nFixes' },
      required: true,
      store_product_id: null,
    });
    assert.deepEqual((await get('current=0.9.4&channel=direct')).body.required, false, 'the required one is installed');
    assert.deepEqual((await get('current=0.9.5&channel=direct')).body, { update: null, required: false, store_product_id: null });
    assert.deepEqual((await get('current=0.9.3&channel=store')).body, {
      update: { version: '0.9.5-rc.1', notes: 'v0.9.5-rc.1' },
      required: false,
      store_product_id: 'ABCDEFGHIJ12',
    });
    assert.deepEqual((await get('current=0.9.3&channel=unmanaged')).body.update, null);
    assert.equal((await get('current=latest&channel=direct')).status, 400);
    assert.equal((await get('current=0.9.3', { method: 'POST', body: '{}' })).status, 405);
  });

  it("the updater's manifest, 204 when nothing newer, and the package with and without its length", async () => {
    assert.equal((await get('format=desktop&current=0.9.3')).status, 204);
    await release('0.9.4');
    await release('1.0.0', { published: false });
    const manifest = await get('format=desktop&current=0.9.3');
    assert.equal(manifest.status, 200);
    assert.equal(manifest.body.version, '0.9.4');
    assert.deepEqual(manifest.body.platforms['linux-x86_64'], {
      url: 'https://api.example.test/functions/v1/app-update?package=0.9.4',
      signature: 'untrusted comment: x\nsig',
    });
    assert.equal((await get('format=desktop&current=0.9.4')).status, 204, 'the same version is not offered');
    assert.equal((await get('format=other&current=0.9.3')).status, 400);

    const bytes = new Uint8Array([1, 2, 3, 4, 5]);
    for (const sized of [true, false]) {
      packages.set('0.9.4.tar.gz', { bytes, sized });
      const response = await handler(new Request('http://functions.test/functions/v1/app-update?package=0.9.4'), env);
      assert.equal(response.status, 200);
      assert.equal(response.headers.get('content-length'), sized ? '5' : null);
      assert.deepEqual(new Uint8Array(await response.arrayBuffer()), bytes);
    }
    assert.equal((await get('package=1.0.0')).status, 404, 'an unpublished package is not served');
    assert.equal((await get('package=..%2Fetc')).status, 400);
  });

  it("the manifest's package links never follow the request's Host; without a public address the manifest is refused", async () => {
    await release('0.9.4');
    const forged = await get('format=desktop&current=0.9.3', { headers: { Host: 'evil.example:8443' } });
    assert.equal(forged.body.platforms['linux-x86_64'].url, 'https://api.example.test/functions/v1/app-update?package=0.9.4');

    const { publicUrl } = env;
    delete env.publicUrl;
    try {
      const refused = await get('format=desktop&current=0.9.3');
      assert.equal(refused.status, 503);
      assert.match(refused.body.error, /^Updates are not available: the server does not know its public address \(PUBLIC_URL\)\.$/);
      // The page's check and the packages need no public address.
      assert.equal((await get('current=0.9.3&channel=direct')).body.update.version, '0.9.4');
    } finally {
      env.publicUrl = publicUrl;
    }
  });
});
