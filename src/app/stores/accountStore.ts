// The main window's account: restoring the session at start, signing up and in, the
// e-mail code, the password reset, the store's part of signing out, and the user's
// organisation context. The application's one sign-out sequence, the session watch and
// account deletion live in app/session/.
import type { User } from '@supabase/auth-js';
import { isAuthRetryableFetchError, isAuthSessionMissingError } from '../backend/authErrors';
import { create } from 'zustand';
import type { SessionEndReason } from '../../core/events';
import { STORAGE_KEYS, readString, removeKey, writeString } from '../../core/storage';
import { SERVICE_UNREACHABLE_TEXT, fetchSessionStatus, isStaffUser } from '../backend/api';

export { SERVICE_UNREACHABLE_TEXT };
import { loadBackendClient, type BackendClient } from '../backend/client';
import {
  acceptInvite,
  confirmLoginHolder,
  createOrganization,
  fetchLoginNeedsConfirmation,
  declineInvite,
  fetchMyInvites,
  fetchMyMembership,
  leaveOrganization,
  type Invitation,
  type Membership,
  type RosterRow,
} from '../backend/organizations';

export type AccountUser = Pick<User, 'id' | 'email'> & Partial<User>;

export type AccountResult =
  | { ok: true; error?: undefined; needsCode?: undefined; resetExpired?: undefined }
  | { ok: false; error: string; needsCode?: undefined; resetExpired?: undefined }
  | { ok: false; needsCode: true; error?: undefined; resetExpired?: undefined }
  | { ok: false; error: string; resetExpired: true; needsCode?: undefined };

export const RESET_EXPIRED_TEXT = 'Your reset session ended. Request a new code and try again.';
export const ACCOUNT_EXISTS_TEXT = 'An account with this email already exists. Sign in instead.';

/** The marker's value says nothing; only its presence counts. */
const MARKER_VALUE = '1';

export interface AccountData {
  user: AccountUser | null;
  membership: Membership | null;
  isStaff: boolean;
  invites: Invitation[];
  /**
   * The login was made by an organisation's console and its holder has not confirmed the
   * address with a mailed code yet: other organisations' invitations stay hidden until then.
   */
  addressUnconfirmed: boolean;
  orgRoster: RosterRow[];
  /** A session has been fully entered (user and organisation context loaded). */
  ready: boolean;
  demoMode: boolean;
  orgError: string | null;
  joinedNotice: string | null;
  /** Why the last session ended; survives sign-out, cleared when a session is entered. */
  endedReason: SessionEndReason | null;
}

export interface AccountOperations {
  restoreSession(): Promise<'signedOut' | 'entered'>;
  signIn(email: string, password: string): Promise<AccountResult>;
  signUp(email: string, password: string): Promise<AccountResult>;
  verifyEmailCode(email: string, code: string): Promise<AccountResult>;
  resendEmailCode(email: string): Promise<AccountResult>;
  /** Mails a code to the signed-in account's address (confirming a team-made login). */
  sendAddressCode(email: string): Promise<AccountResult>;
  sendPasswordReset(email: string): Promise<AccountResult>;
  verifyResetCode(email: string, code: string): Promise<AccountResult>;
  setNewPassword(password: string): Promise<AccountResult>;
  cancelPasswordReset(): Promise<void>;
  /** The store's part of signing out; the application's sign-out is signOutOfApp. */
  signOut(): Promise<void>;
  refreshOrgContext(): Promise<void>;
  refreshRoster(rows: RosterRow[]): void;
  createOrg(name: string): Promise<AccountResult>;
  respondToInvite(inviteId: string, accept: boolean): Promise<AccountResult>;
  leaveOrg(): Promise<AccountResult>;
  setDemoMode(on: boolean): void;
  clearJoinedNotice(): void;
  setOrgError(text: string | null): void;
  /** Used by the session end (app/session) before it signs out. */
  setEndedReason(reason: SessionEndReason | null): void;
}

export type AccountState = AccountData & AccountOperations;

export function initialAccountData(): AccountData {
  return {
    user: null,
    membership: null,
    isStaff: false,
    invites: [],
    addressUnconfirmed: false,
    orgRoster: [],
    ready: false,
    demoMode: readString(STORAGE_KEYS.demoData) === '1',
    orgError: null,
    joinedNotice: null,
    endedReason: null,
  };
}

/** Owners and admins of an organisation get the team console. */
export function isOrgAdmin(membership: Pick<Membership, 'role'> | null | undefined): boolean {
  return membership?.role === 'owner' || membership?.role === 'admin';
}

function messageOf(err: unknown, fallback: string): string {
  if (err instanceof Error && err.message) return err.message;
  if (typeof err === 'object' && err !== null && typeof (err as { message?: unknown }).message === 'string') {
    return (err as { message: string }).message || fallback;
  }
  return fallback;
}

// The auth service's messages become the results as they are, without the error-text
// filter: they are written for users. When no answer came (or a gateway failed) the
// client has only its own transport text ("Failed to fetch", "{}"), so a sentence of
// ours stands in.
function failure(error: unknown, fallback: string): AccountResult {
  if (isAuthRetryableFetchError(error)) return { ok: false, error: SERVICE_UNREACHABLE_TEXT };
  return { ok: false, error: messageOf(error, fallback) };
}

function errorCode(error: unknown): string | undefined {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code : undefined;
}

/**
 * Signs this computer out: the client drops its session (an error answer is ignored;
 * after one the client may keep its stored session, which the missing marker signs out
 * at the next start), and the marker goes in every case.
 */
async function signOutLocally(client: BackendClient): Promise<void> {
  try {
    await client.auth.signOut({ scope: 'local' });
  } catch (err) {
    console.error('Sign out error:', err);
  } finally {
    removeKey(STORAGE_KEYS.signedInMarker);
  }
}

async function readSession(client: BackendClient) {
  try {
    const { data } = await client.auth.getSession();
    return data.session ?? null;
  } catch (err) {
    console.error('Reading the session failed:', err);
    return null;
  }
}

const SESSION_GONE_CODES = new Set(['session_not_found', 'session_expired', 'refresh_token_not_found']);

export const useAccountStore = create<AccountState>()((set, get) => {
  async function enter(user: AccountUser): Promise<AccountResult> {
    writeString(STORAGE_KEYS.signedInMarker, MARKER_VALUE);
    set({ user, endedReason: null });
    await get().refreshOrgContext();
    // A sign-out while the context loaded wins.
    if (get().user?.id === user.id) set({ ready: true });
    return { ok: true };
  }

  return {
    ...initialAccountData(),

    async restoreSession() {
      const client = await loadBackendClient();
      if (readString(STORAGE_KEYS.signedInMarker) === null) {
        // This computer signed out, but the server may have refused it and the client kept its copy.
        if (await readSession(client)) await signOutLocally(client);
        return 'signedOut';
      }
      const session = await readSession(client);
      if (!session) {
        removeKey(STORAGE_KEYS.signedInMarker);
        return 'signedOut';
      }
      const status = await fetchSessionStatus(client);
      if (status === 'replaced' || status === 'ended') {
        await signOutLocally(client);
        set({ endedReason: status });
        return 'signedOut';
      }
      // An unreadable status is no news: the session is entered.
      const user = session.user;
      set({ user });
      await get().refreshOrgContext();
      if (get().user?.id === user.id) set({ ready: true });
      return 'entered';
    },

    async signIn(email, password) {
      const { data, error } = await (await loadBackendClient()).auth.signInWithPassword({ email, password });
      if (error) {
        if (errorCode(error) === 'email_not_confirmed') {
          const resent = await get().resendEmailCode(email);
          return resent.ok ? { ok: false, needsCode: true } : resent;
        }
        return failure(error, 'Authentication failed');
      }
      if (data.session) return enter(data.session.user);
      return { ok: false, error: 'Authentication failed' };
    },

    async signUp(email, password) {
      const { data, error } = await (await loadBackendClient()).auth.signUp({ email, password, options: { data: {} } });
      if (error) return failure(error, 'Authentication failed');
      if (data.session) return enter(data.session.user);
      if (data.user && Array.isArray(data.user.identities) && data.user.identities.length === 0) {
        return { ok: false, error: ACCOUNT_EXISTS_TEXT };
      }
      return { ok: false, needsCode: true };
    },

    async verifyEmailCode(email, code) {
      const client = await loadBackendClient();
      const { data, error } = await client.auth.verifyOtp({ email, token: code, type: 'email' });
      if (error) return failure(error, 'Verification failed');
      if (!data.session) return { ok: false, error: 'Verification failed' };
      // A session opened with a mailed code proves the holder has the address: a login a
      // team's console made counts as the holder's own from now on.
      await confirmLoginHolder(client);
      return enter(data.session.user);
    },

    async resendEmailCode(email) {
      const { error } = await (await loadBackendClient()).auth.resend({ type: 'signup', email });
      return error ? failure(error, 'Could not resend the code') : { ok: true };
    },

    async sendAddressCode(email) {
      const { error } = await (await loadBackendClient()).auth.signInWithOtp({ email, options: { shouldCreateUser: false } });
      return error ? failure(error, 'Could not send the code') : { ok: true };
    },

    async sendPasswordReset(email) {
      const { error } = await (await loadBackendClient()).auth.resetPasswordForEmail(email);
      return error ? failure(error, 'Could not send the code') : { ok: true };
    },

    async verifyResetCode(email, code) {
      const { data, error } = await (await loadBackendClient()).auth.verifyOtp({ email, token: code, type: 'recovery' });
      if (error) return failure(error, 'Verification failed');
      // The client now holds a recovery session; it is entered once the new password is set.
      return data.session ? { ok: true } : { ok: false, error: 'Verification failed' };
    },

    async setNewPassword(password) {
      const client = await loadBackendClient();
      const { error } = await client.auth.updateUser({ password });
      // The same password again still ends the reset: the user knows it.
      if (error && errorCode(error) !== 'same_password') {
        const code = errorCode(error);
        const gone =
          isAuthSessionMissingError(error) ||
          (code !== undefined && SESSION_GONE_CODES.has(code)) ||
          (error as { status?: number }).status === 401;
        if (!gone) return failure(error, 'Could not set the new password');
        await signOutLocally(client);
        return { ok: false, error: RESET_EXPIRED_TEXT, resetExpired: true };
      }
      const session = await readSession(client);
      if (session) return enter(session.user);
      await signOutLocally(client);
      return { ok: false, error: RESET_EXPIRED_TEXT, resetExpired: true };
    },

    async cancelPasswordReset() {
      await signOutLocally(await loadBackendClient());
    },

    async signOut() {
      try {
        await signOutLocally(await loadBackendClient());
      } finally {
        set({
          user: null,
          membership: null,
          isStaff: false,
          invites: [],
          addressUnconfirmed: false,
          orgRoster: [],
          ready: false,
          joinedNotice: null,
          orgError: null,
        });
      }
    },

    async refreshOrgContext() {
      const user = get().user;
      if (!user) {
        set({ membership: null, invites: [], addressUnconfirmed: false, isStaff: false });
        return;
      }
      const client = await loadBackendClient();
      const [membership, isStaff] = await Promise.all([fetchMyMembership(client, user.id), isStaffUser(client)]);
      const [invites, addressUnconfirmed] = membership
        ? [[], false]
        : await Promise.all([fetchMyInvites(client, user.email), fetchLoginNeedsConfirmation(client)]);
      // Answers about a user who has since signed out (or been replaced) are dropped.
      if (get().user?.id !== user.id) return;
      set({ membership, invites, addressUnconfirmed, isStaff, joinedNotice: null });
    },

    refreshRoster(rows) {
      set({ orgRoster: rows });
    },

    async createOrg(name) {
      const { organization, error } = await createOrganization(await loadBackendClient(), name);
      if (error || !organization) return { ok: false, error: error || 'Could not create organization' };
      await get().refreshOrgContext();
      return { ok: true };
    },

    async respondToInvite(inviteId, accept) {
      const client = await loadBackendClient();
      const result = accept ? await acceptInvite(client, inviteId) : await declineInvite(client, inviteId);
      if (!result.ok) {
        return {
          ok: false,
          error: result.error || (accept ? 'Could not accept the invitation' : 'Could not decline the invitation'),
        };
      }
      await get().refreshOrgContext();
      return { ok: true };
    },

    async leaveOrg() {
      if (!get().membership) return { ok: false, error: 'Not a member of an organization' };
      const result = await leaveOrganization(await loadBackendClient());
      if (!result.ok) return { ok: false, error: result.error || 'Could not leave organization' };
      await get().refreshOrgContext();
      return { ok: true };
    },

    setDemoMode(on) {
      set({ demoMode: on });
      writeString(STORAGE_KEYS.demoData, on ? '1' : '0');
    },

    clearJoinedNotice() {
      set({ joinedNotice: null });
    },

    setOrgError(text) {
      set({ orgError: text });
    },

    setEndedReason(reason) {
      set({ endedReason: reason });
    },
  };
});
