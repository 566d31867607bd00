// The one road from page code to the native shell: commands, events and the version.
// Everything else in the pages reaches the shell through these functions, so each of
// them also defines what happens in a plain browser or a jsdom test, where the shell
// object is absent: commands reject with ShellUnavailableError, everything else is a
// quiet no-op.
import { useEffect, useRef } from 'react';
import type { EventName, EventPayloads } from './events';

/** The labels of the three windows; also the `source` of events a page sent. */
export type WindowLabel = 'main' | 'widget' | 'callprompt';

/** What the shell hands a listener. `source` is "" for events the native side sent. */
export interface ShellEventRecord<P = unknown> {
  readonly event: string;
  readonly payload: P;
  readonly source: WindowLabel | '';
}

/** The object the native shell injects before any page script runs (shell/resources/bridge.js). */
export interface ShellObject {
  readonly version: string;
  /** Resolves with the command's JSON result; rejects with its error text (a string). */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Sends to every window, the sender included. */
  emit(event: string, payload: unknown): Promise<void>;
  listen(event: string, handler: (record: ShellEventRecord) => void): Promise<() => void>;
  getVersion(): Promise<string>;
}

declare global {
  interface Window {
    __SHELL__?: ShellObject;
  }
}

function shellObject(): ShellObject | undefined {
  return typeof window === 'undefined' ? undefined : (window.__SHELL__ ?? undefined);
}

/** True inside the desktop app, false in a plain browser or a test without a fake shell. */
export function isShell(): boolean {
  return shellObject() !== undefined;
}

/** A command called where there is no desktop shell to answer it. */
export class ShellUnavailableError extends Error {
  // Spelled out: a minifier renames the class, and callers match on this name.
  override name = 'ShellUnavailableError';
  readonly command: string;

  constructor(command: string) {
    super(
      `Cannot run ("${command}"): the desktop shell's runtime is not available. ` +
        'Open this page inside the RozevIZ desktop app.',
    );
    this.command = command;
  }
}

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/**
 * The value with every lone surrogate in its strings (member names too) replaced by
 * U+FFFD. Text cut in the middle of an emoji would otherwise reach the shell as a
 * `\ud800` escape that its JSON reader refuses, and the whole call would fail. The
 * engine (Chromium 102) has no String.prototype.toWellFormed. Values other than plain
 * strings, arrays and objects (numbers, dates, ...) are left for JSON.stringify as they
 * are; nothing is copied when nothing needs replacing.
 */
export function wellFormed<T>(value: T): T {
  return fix(value, new Set()) as T;
}

function fix(value: unknown, seen: Set<object>): unknown {
  if (typeof value === 'string') {
    LONE_SURROGATE.lastIndex = 0;
    return LONE_SURROGATE.test(value) ? value.replace(LONE_SURROGATE, '\uFFFD') : value;
  }
  if (value === null || typeof value !== 'object' || seen.has(value)) return value;
  const proto = Object.getPrototypeOf(value) as unknown;
  const isArray = Array.isArray(value);
  if (!isArray && proto !== Object.prototype && proto !== null) return value;
  // A cycle is left for JSON.stringify to refuse, as it would without this.
  seen.add(value);
  try {
    if (isArray) {
      let out: unknown[] | null = null;
      value.forEach((item: unknown, i: number) => {
        const fixed = fix(item, seen);
        if (fixed !== item && !out) out = value.slice();
        if (out) out[i] = fixed;
      });
      return out ?? value;
    }
    let changed = false;
    const entries = Object.entries(value).map(([k, v]) => {
      const key = fix(k, seen) as string;
      const fixed = fix(v, seen);
      if (key !== k || fixed !== v) changed = true;
      return [key, fixed] as const;
    });
    return changed ? Object.fromEntries(entries) : value;
  } finally {
    seen.delete(value);
  }
}

/** Calls a native command. Rejects with the command's error text; outside the shell with ShellUnavailableError. */
export function invokeCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const shell = shellObject();
  if (!shell) return Promise.reject(new ShellUnavailableError(command));
  try {
    return Promise.resolve(shell.invoke(command, wellFormed(args))) as Promise<T>;
  } catch (err) {
    // A broken bridge should fail the call, not the caller's stack.
    return Promise.reject(err);
  }
}

/** For commands whose failure the user cannot act on: logs "<command> failed:" and always resolves. */
export async function invokeLogged(command: string, args: Record<string, unknown> = {}): Promise<void> {
  try {
    await invokeCommand(command, args);
  } catch (err) {
    console.error(`${command} failed:`, err);
  }
}

/** Events whose payload is null may be sent without one. */
export type PayloadArgs<E extends EventName> = null extends EventPayloads[E]
  ? [payload?: EventPayloads[E]]
  : [payload: EventPayloads[E]];

/** Sends a page event to every window. Never rejects: a failed send is logged and dropped. */
export function emitEvent<E extends EventName>(event: E, ...[payload]: PayloadArgs<E>): Promise<void> {
  const shell = shellObject();
  if (!shell) return Promise.resolve();
  const logFailure = (err: unknown) => {
    console.error(`emit(${event}) failed:`, err);
  };
  try {
    return Promise.resolve(shell.emit(event, wellFormed(payload ?? null))).then(() => undefined, logFailure);
  } catch (err) {
    logFailure(err);
    return Promise.resolve();
  }
}

export type ShellListener<E extends EventName> = (
  payload: EventPayloads[E],
  record: ShellEventRecord<EventPayloads[E]>,
) => void;

/**
 * Subscribes to an event. Resolves to the function that ends the subscription, or to
 * null outside the shell or when the shell refused the subscription (logged).
 */
export async function listenEvent<E extends EventName>(
  event: E,
  handler: ShellListener<E>,
): Promise<(() => void) | null> {
  const shell = shellObject();
  if (!shell) return null;
  try {
    return await shell.listen(event, (record) => {
      const typed = record as ShellEventRecord<EventPayloads[E]>;
      handler(typed.payload, typed);
    });
  } catch (err) {
    console.error(`listen(${event}) failed:`, err);
    return null;
  }
}

/** True when the event came from one of the given windows (never for a native event). */
export function fromWindow(record: Pick<ShellEventRecord, 'source'>, ...labels: WindowLabel[]): boolean {
  return record.source !== '' && labels.includes(record.source);
}

/** True when the native side sent the event rather than a page. */
export function fromNative(record: Pick<ShellEventRecord, 'source'>): boolean {
  return record.source === '';
}

export interface ShellEventOptions {
  /** While false nothing is subscribed. Default true. */
  enabled?: boolean;
}

/**
 * Listens to an event for as long as the component is mounted. The latest handler is
 * always the one called, so passing a fresh closure each render does not re-subscribe.
 */
export function useShellEvent<E extends EventName>(
  event: E,
  handler: ShellListener<E>,
  { enabled = true }: ShellEventOptions = {},
): void {
  const handlerRef = useRef(handler);
  handlerRef.current = handler;

  useEffect(() => {
    if (!enabled) return undefined;
    let cancelled = false;
    let unlisten: (() => void) | null = null;
    void listenEvent(event, (payload, record) => {
      // The shell may deliver while the registration is still settling.
      if (!cancelled) handlerRef.current(payload, record);
    }).then((stop) => {
      if (cancelled) stop?.();
      else unlisten = stop;
    });
    return () => {
      cancelled = true;
      unlisten?.();
      unlisten = null;
    };
  }, [event, enabled]);
}

/** The application's version text; null outside the shell or when the shell cannot say. */
export async function getAppVersion(): Promise<string | null> {
  const shell = shellObject();
  if (!shell) return null;
  try {
    const version = await shell.getVersion();
    return typeof version === 'string' && version.trim() !== '' ? version.trim() : null;
  } catch {
    return null;
  }
}
