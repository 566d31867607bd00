// The stored telephony login: thin wrappers over the credential commands, their failures
// as display text, and what a JWT says about itself (for display only).
import { invokeCommand } from '../../../core/bridge';
import { COMMANDS } from '../../../core/commands';

export interface RcCredentials {
  clientId: string;
  clientSecret: string;
  jwt: string;
  server: string;
}

export interface JwtFacts {
  expiresAt: Date | null;
  extensionId: string | null;
}

export const SECURE_STORE_SILENT_TEXT = 'The secure store did not answer';

export function fetchStoredCredentials(userId: string): Promise<RcCredentials | null> {
  return invokeCommand<RcCredentials | null>(COMMANDS.rcCredentialsGet, { userId });
}

export async function storeCredentials(userId: string, credentials: RcCredentials): Promise<void> {
  await invokeCommand(COMMANDS.rcCredentialsSet, { userId, credentials });
}

export async function clearStoredCredentials(userId: string): Promise<void> {
  await invokeCommand(COMMANDS.rcCredentialsClear, { userId });
}

/** Tells the native side whose stored login the main page may reach (null: nobody). */
export async function registerCredentialUser(userId: string | null): Promise<void> {
  await invokeCommand(COMMANDS.rcCredentialsUser, { userId });
}

export function secureStoreErrorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return SECURE_STORE_SILENT_TEXT;
}

export function readJwtFacts(jwt: string): JwtFacts | null {
  const payload = jwt.trim().split('.')[1];
  if (!payload) return null;
  let data: unknown;
  try {
    let b64 = payload.replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4 !== 0) b64 += '=';
    const binary = atob(b64);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    data = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return null;
  }
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
  const { exp, sub } = data as { exp?: unknown; sub?: unknown };
  return {
    expiresAt: typeof exp === 'number' && Number.isFinite(exp) ? new Date(exp * 1000) : null,
    extensionId: typeof sub === 'string' || typeof sub === 'number' ? String(sub) : null,
  };
}

export function daysUntil(date: Date | null | undefined, now: Date = new Date()): number | null {
  if (!date) return null;
  return Math.floor((date.getTime() - now.getTime()) / 86_400_000);
}
