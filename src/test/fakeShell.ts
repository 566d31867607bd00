// A stand-in for the injected window.__SHELL__ that behaves like shell/resources/bridge.js:
// listeners are added at once and the registration settles later, page events go to
// every listener with the sender's label as `source`.
import { vi, type Mock } from 'vitest';
import type { ShellEventRecord, ShellObject, WindowLabel } from '../core/bridge';

type Handler = (record: ShellEventRecord) => void;

export interface FakeShell extends ShellObject {
  invoke: Mock<ShellObject['invoke']>;
  emit: Mock<ShellObject['emit']>;
  listen: Mock<ShellObject['listen']>;
  getVersion: Mock<ShellObject['getVersion']>;
  /** Delivers an event to the current listeners; `source` "" is a native event. */
  deliver(event: string, payload: unknown, source?: WindowLabel | ''): void;
  /** How many listeners are registered for an event. */
  listenerCount(event: string): number;
  /** Makes later listen() registrations wait until the returned function is called. */
  holdRegistrations(): () => void;
}

export function installFakeShell(version = '0.9.3'): FakeShell {
  const listeners = new Map<string, Set<Handler>>();
  let gate: Promise<void> = Promise.resolve();

  const shell: FakeShell = {
    version,
    invoke: vi.fn<ShellObject['invoke']>(() => Promise.resolve(null)),
    emit: vi.fn<ShellObject['emit']>(() => Promise.resolve()),
    listen: vi.fn<ShellObject['listen']>((event, handler) => {
      const set = listeners.get(event) ?? new Set<Handler>();
      listeners.set(event, set);
      // A handler object of its own, so one function listening twice is two listeners.
      const entry: Handler = (record) => handler(record);
      set.add(entry);
      return gate.then(() => () => {
        set.delete(entry);
      });
    }),
    getVersion: vi.fn<ShellObject['getVersion']>(() => Promise.resolve(version)),
    deliver(event, payload, source = '') {
      for (const handler of [...(listeners.get(event) ?? [])]) handler({ event, payload, source });
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    holdRegistrations() {
      let release!: () => void;
      gate = new Promise<void>((resolve) => {
        release = resolve;
      });
      return () => release();
    },
  };
  window.__SHELL__ = shell;
  return shell;
}

export function removeFakeShell(): void {
  delete window.__SHELL__;
}
