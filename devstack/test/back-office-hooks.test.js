// The stand-in's hooks for the back office and the local Telegram bot, through HTTP as the
// end-to-end tests and `make run` use them.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { backendForTests, confirmedAccount, hook, post } from './support.js';

describe('back office and Telegram hooks', () => {
  const stand = backendForTests();

  it('plays the bot on Start for the newest link of an account, and reads out what it sent', async () => {
    const ann = await confirmedAccount(stand, 'ann');
    const call = (body) => post(stand.base, '/functions/v1/telegram-link', body, ann.token).then((r) => r.json());
    assert.equal((await hook(stand, '/devstack/v1/telegram/start', { email: ann.email })).status, 404);
    const { url } = await call({ action: 'connect' });
    assert.match(url, /^https:\/\/t\.me\/rozeviz_local_bot\?start=[A-Za-z0-9_-]{43}$/);
    const linked = await (await hook(stand, '/devstack/v1/telegram/start', { email: ann.email, chat_id: 31, username: 'ann_t' })).json();
    assert.deepEqual(linked, { chat_id: 31, ok: true, linked: true });
    assert.deepEqual(await call({ action: 'status' }), { connected: true, username: 'ann_t' });
    // The same link again from another chat is refused, and that chat is told so.
    assert.equal((await (await hook(stand, '/devstack/v1/telegram/start', { url, chat_id: 32 })).json()).linked, false);
    const { messages } = await (await hook(stand, '/devstack/v1/telegram/sent?chat_id=31')).json();
    assert.equal(messages.length, 1);
    assert.match(messages[0].text, /^Connected\./);
    assert.match((await (await hook(stand, '/devstack/v1/telegram/sent?chat_id=32')).json()).messages[0].text, /^This link has expired/);

    await hook(stand, '/devstack/v1/telegram/block', { chat_id: 31 });
    const [load] = await (
      await fetch(`${stand.base}/rest/v1/loads`, {
        method: 'POST',
        headers: { apikey: 'devstack-anon-key', Authorization: `Bearer ${ann.token}`, 'Content-Type': 'application/json', Prefer: 'return=representation' },
        body: JSON.stringify({ user_id: ann.id, pickup_location: 'Dallas, TX' }),
      })
    ).json();
    assert.deepEqual(await call({ action: 'send_load', load_id: load.id }), { sent: false, disconnected: true });
  });

  it('makes an account staff; the hooks need the run secret', async () => {
    const bo = await confirmedAccount(stand, 'bo');
    const me = () => post(stand.base, '/functions/v1/staff', { action: 'me' }, bo.token).then((r) => r.json());
    assert.deepEqual(await me(), { staff: false });
    assert.equal((await hook(stand, '/devstack/v1/staff', { email: bo.email }, 'wrong')).status, 401);
    assert.equal((await hook(stand, '/devstack/v1/telegram/sent', undefined, 'wrong')).status, 401);
    assert.equal((await hook(stand, '/devstack/v1/staff', { email: bo.email })).status, 200);
    assert.deepEqual(await me(), { staff: true });
  });
});
