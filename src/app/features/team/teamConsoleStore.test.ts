import { beforeEach, describe, expect, it } from 'vitest';
import { signOutOfApp } from '../../session/session';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { deferred, fakeUser, type FakeBackendClient, type TableQuery } from '../../../test/fakeBackendClient';
import { consoleTestSession, membershipAs } from './consoleTestSession';
import { SAMPLE_REFUSAL, backlogSummary, postChangeRefresh, refuseInSampleMode, useTeamConsoleStore } from './teamConsoleStore';

const client = consoleTestSession({ role: 'admin', demoMode: false });
let fake: FakeBackendClient;
beforeEach(() => {
  fake = client();
});
const store = () => useTeamConsoleStore.getState();
const admin = membershipAs;
const answer = (data: unknown) => ({ data, error: null });

describe('teamConsoleStore', () => {
  it('in sample mode shows the invented organisation and makes no backend call', async () => {
    useAccountStore.setState({ demoMode: true });
    await store().refresh();
    await store().openDispatcher('demo-dale');
    expect(useAccountStore.getState().orgRoster).toHaveLength(5);
    expect(store().loads.length).toBeGreaterThan(100);
    expect(store().recentLoads).toHaveLength(40);
    expect(store().dispatcherLoads.length).toBeGreaterThan(0);
    expect(refuseInSampleMode()).toBe(true);
    expect(store().error).toBe(SAMPLE_REFUSAL);
    expect(fake.from).not.toHaveBeenCalled();
    expect(fake.rpc).not.toHaveBeenCalled();
    expect(fake.functions.invoke).not.toHaveBeenCalled();
  });

  it('reads every load of the organisation page by page, and a failed page gives no figures rather than wrong ones', async () => {
    const page = (from: number, count: number) => Array.from({ length: count }, (_, i) => ({ id: `l${from + i}`, user_id: 'u' }));
    fake.tables.mockImplementation((q: TableQuery) => {
      if (q.table === 'loads' && q.range) return answer(page(q.range[0], q.range[0] === 0 ? 1000 : 250));
      return answer([]);
    });
    await store().refresh();
    expect(store().loads).toHaveLength(1250);
    fake.tables.mockImplementation((q: TableQuery) => {
      if (q.table === 'loads' && q.range) return q.range[0] === 0 ? answer(page(0, 1000)) : { data: null, error: { message: 'down' } };
      return answer([]);
    });
    await store().refresh();
    expect(store().loads).toEqual([]);
  });

  it('ignores an older refresh that answers after a newer one', async () => {
    const slow = deferred<{ data: unknown; error: unknown }>();
    let call = 0;
    fake.tables.mockImplementation((q: TableQuery) => {
      if (q.table !== 'organization_members') return answer([]);
      call += 1;
      return call === 1 ? slow.promise : answer([{ id: 'new', user_id: 'u2', status: 'active', role: 'dispatcher' }]);
    });
    const first = store().refresh();
    await store().refresh();
    slow.resolve(answer([{ id: 'old', user_id: 'u1', status: 'active', role: 'dispatcher' }]));
    await first;
    expect(useAccountStore.getState().orgRoster.map((r) => r.id)).toEqual(['new']);
  });

  it('reviews the backlog batch after batch until a batch reviews nothing, once at a time', async () => {
    const answers = [
      { reviewed: 10, remaining: 15 },
      { reviewed: 10, remaining: 5 },
      { reviewed: 0, remaining: 5 },
    ];
    fake.functionHandler.mockImplementation(() => answer(answers.shift()));
    await Promise.all([store().runBacklog(), store().runBacklog()]);
    expect(fake.functions.invoke).toHaveBeenCalledTimes(3);
    expect(store().backlog).toEqual({
      running: false,
      message: 'Reviewed 20. 5 could not be reviewed — usually calls too short to read.',
      tone: 'busy',
    });
    fake.functionHandler.mockImplementation(() => ({ data: { error: 'Model down' }, error: new Error('Edge Function returned a non-2xx status code') }));
    await store().runBacklog();
    expect(store().backlog.tone).toBe('warn');
    expect(store().backlog.message).toMatch(/^Review stopped: /);
  });

  it('counts calls too short to score apart from the reviewed ones, once each, and goes on past a batch of only those', async () => {
    const answers = [
      { reviewed: 7, too_short: 3, remaining: 12 },
      { reviewed: 0, too_short: 10, remaining: 2 },
      { reviewed: 1, too_short: 1, remaining: 0 },
    ];
    fake.functionHandler.mockImplementation(() => answer(answers.shift()));
    await store().runBacklog();
    expect(fake.functions.invoke).toHaveBeenCalledTimes(3);
    expect(store().backlog).toEqual({ running: false, message: 'Reviewed 8. 14 were too short to review.', tone: 'busy' });
  });

  it.each([
    [5, 0, 0, 'Reviewed 5. Nothing left to review.'],
    [5, 2, 0, 'Reviewed 5. 2 were too short to review.'],
    [0, 1, 0, 'Reviewed 0. 1 was too short to review.'],
    [3, 0, 4, 'Reviewed 3. 4 could not be reviewed — usually calls too short to read.'],
    [3, 2, 4, 'Reviewed 3. 2 were too short to review. 4 could not be reviewed — usually calls too short to read.'],
  ])('sums up a run of %i reviewed, %i too short and %i not reached', (reviewed, tooShort, unreached, text) => {
    expect(backlogSummary(reviewed, tooShort, unreached)).toBe(text);
  });

  it.each([
    { name: 'answered', late: answer({ reviewed: 10, remaining: 20 }) },
    { name: 'failed', late: { data: { error: 'Not signed in' }, error: new Error('Edge Function returned a non-2xx status code') } },
  ])('stops a backlog run whose batch is $name after a sign-out, and lets the next admin run one', async ({ late }) => {
    const first = deferred<{ data: unknown; error: unknown }>();
    fake.functionHandler.mockImplementation((name) => (name === 'score-call' ? first.promise : answer({ staff: false })));
    const run = store().runBacklog();
    await signOutOfApp();
    useAccountStore.setState({ user: fakeUser('b', 'b@other.test') as never, membership: admin('admin', 'Other') as never });
    fake.functionHandler.mockImplementation((name) => (name === 'score-call' ? answer({ reviewed: 0, remaining: 0 }) : answer({ staff: false })));
    await store().runBacklog();
    const nextRun = { running: false, message: 'Reviewed 0. Nothing left to review.', tone: 'busy' };
    expect(store().backlog).toEqual(nextRun);
    const reviews = () => fake.functions.invoke.mock.calls.filter(([name]) => name === 'score-call').length;
    expect(reviews()).toBe(2);
    first.resolve(late);
    await run;
    expect(reviews()).toBe(2);
    expect(store().backlog).toEqual(nextRun);
  });

  it('sends an admin who demotes themself back to capture mode', async () => {
    fake.tables.mockImplementation((q: TableQuery) =>
      q.table === 'organization_members' && q.single ? answer(admin('dispatcher')) : answer([]),
    );
    fake.rpcHandler.mockImplementation(() => answer(null));
    await store().changeRole('m-me', 'dispatcher');
    await postChangeRefresh('m-me');
    expect(fake.rpc).toHaveBeenCalledWith('set_member_role', { p_member_id: 'm-me', p_role: 'dispatcher' });
    expect(useUiStore.getState().appMode).toBe('capture');
  });

  it('closes a report whose member is no longer on the team', async () => {
    fake.tables.mockImplementation((q: TableQuery) =>
      q.table === 'organization_members' && !q.single ? answer([{ id: 'm2', user_id: 'u2', status: 'active', role: 'dispatcher' }]) : answer([]),
    );
    await store().openDispatcher('u3');
    expect(useUiStore.getState().adminSection).toBe('dispatcher');
    await postChangeRefresh('m3');
    expect(store().dispatcherId).toBeNull();
    expect(useUiStore.getState().adminSection).toBe('overview');
  });

  it('keeps only the rows of the report opened last', async () => {
    const slow = deferred<{ data: unknown; error: unknown }>();
    fake.tables.mockImplementation((q: TableQuery) => (q.filters.user_id === 'u1' ? slow.promise : answer([{ id: 'b' }])));
    const first = store().openDispatcher('u1');
    await store().openDispatcher('u2');
    slow.resolve(answer([{ id: 'a' }]));
    await first;
    expect(store().dispatcherLoads).toEqual([{ id: 'b' }]);
  });

  it('forgets shown credentials with sign-out', async () => {
    store().showCredentials('d@acme.test', 'Secret-1234');
    expect(store().credentials).toEqual({ email: 'd@acme.test', password: 'Secret-1234', note: null });
    await signOutOfApp();
    expect(store().credentials).toBeNull();
    expect(JSON.stringify(localStorage)).not.toContain('Secret-1234');
  });
});
