// A stand-in for the backend client, shaped like the parts of it the stores call. Each
// auth method is a mock with a sensible default; table reads and procedures are answered
// by `tables` and `rpc` handlers the test sets, and may return a promise it controls.
import { vi } from 'vitest';
import type { UserIdentity } from '@supabase/auth-js';
import type { BackendClient } from '../app/backend/client';

export interface TableQuery {
  table: string;
  method: 'select' | 'insert' | 'update' | 'delete';
  columns?: string;
  filters: Record<string, unknown>;
  single: boolean;
  range?: [number, number];
  limit?: number;
}

type Answer = { data: unknown; error: unknown };

export interface FakeUser {
  id: string;
  email: string;
  identities?: UserIdentity[];
}

export function fakeUser(id = 'user-1', email = 'ann@example.test'): FakeUser {
  return { id, email, identities: [{ id } as UserIdentity] };
}

export function sessionFor(user: FakeUser) {
  return { access_token: `access-${user.id}`, refresh_token: `refresh-${user.id}`, user };
}

const ok = (data: unknown = null): Answer => ({ data, error: null });

export function fakeBackendClient() {
  const state = { session: null as null | ReturnType<typeof sessionFor> };
  const authListeners = new Set<(event: string, session: unknown) => void>();

  const fake = {
    state,
    /** How table requests are answered; by default an empty read. */
    tables: vi.fn((query: TableQuery): Answer | Promise<Answer> => ok(query.single ? null : [])),
    rpcHandler: vi.fn((_name: string, _args: unknown): Answer | Promise<Answer> => ok('active')),
    functionHandler: vi.fn((_name: string, _body: unknown): Answer | Promise<Answer> => ok({ staff: false })),

    /** Delivers a session report as the real client would. */
    emitAuth(event: string, session: unknown = null) {
      for (const listener of [...authListeners]) listener(event, session);
    },

    auth: {
      getSession: vi.fn(async () => ({ data: { session: state.session }, error: null })),
      signInWithPassword: vi.fn(async (_: { email: string; password: string }) => ok({ session: null, user: null })),
      signUp: vi.fn(async (_: { email: string; password: string; options?: unknown }) =>
        ok({ session: null, user: null }),
      ),
      verifyOtp: vi.fn(async (_: { email: string; token: string; type: string }) => ok({ session: null, user: null })),
      resend: vi.fn(async (_: { type: string; email: string }) => ok({})),
      signInWithOtp: vi.fn(async (_: { email: string; options?: unknown }) => ok({ session: null, user: null })),
      resetPasswordForEmail: vi.fn(async (_: string) => ok({})),
      updateUser: vi.fn(async (_: { password: string }) => ok({ user: state.session?.user ?? null })),
      signOut: vi.fn(async (_?: { scope: string }) => {
        state.session = null;
        return { error: null };
      }),
      onAuthStateChange: vi.fn((listener: (event: string, session: unknown) => void) => {
        authListeners.add(listener);
        return { data: { subscription: { unsubscribe: () => authListeners.delete(listener) } } };
      }),
    },

    rpc: vi.fn((name: string, args?: unknown) => Promise.resolve(fake.rpcHandler(name, args))),

    functions: {
      invoke: vi.fn((name: string, options: { body?: unknown } = {}) =>
        Promise.resolve(fake.functionHandler(name, options.body)),
      ),
    },

    from: vi.fn((table: string) => {
      const query: TableQuery = { table, method: 'select', filters: {}, single: false };
      const builder = {
        select(columns: string) {
          query.columns = columns;
          return builder;
        },
        delete() {
          query.method = 'delete';
          return builder;
        },
        update() {
          query.method = 'update';
          return builder;
        },
        eq(column: string, value: unknown) {
          query.filters[column] = value;
          return builder;
        },
        neq(column: string, value: unknown) {
          query.filters[`${column}!`] = value;
          return builder;
        },
        order(_column: string, _options?: unknown) {
          return builder;
        },
        range(from: number, to: number) {
          query.range = [from, to];
          return builder;
        },
        limit(count: number) {
          query.limit = count;
          return builder;
        },
        maybeSingle() {
          query.single = true;
          return builder;
        },
        then<T>(resolve: (answer: Answer) => T, reject?: (err: unknown) => T) {
          return Promise.resolve(fake.tables(query)).then(resolve, reject);
        },
      };
      return builder;
    }),

    asClient(): BackendClient {
      return fake as unknown as BackendClient;
    },
  };
  return fake;
}

export type FakeBackendClient = ReturnType<typeof fakeBackendClient>;

/** A promise with its resolve handle, for answers the test releases later. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}
