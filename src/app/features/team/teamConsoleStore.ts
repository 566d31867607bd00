// The team console's state: the organisation's loads and the open report, the console's
// error line, credentials to show once, and the backlog review. Reads come from the
// backend, or from the invented organisation while sample mode is on, which also refuses
// every change. Credentials live only here: never stored, gone with the next add or
// reset, with hideCredentials and with sign-out.
import { create } from 'zustand';
import { reviewBacklog } from '../../backend/teamAccounts';
import { backendClient } from '../../backend/client';
import {
  fetchDispatcherLoads,
  fetchOrgLoads,
  fetchOrgMembers,
  fetchOrgRecentLoads,
  removeMember,
  updateMemberRole,
  updateOrganizationName,
  type OrgLoadRow,
  type OrgRole,
} from '../../backend/teamData';
import { errorText } from '../../../core/errorText';
import { registerSignOutHook } from '../../session/signOutHooks';
import { isOrgAdmin, useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import { sampleAnalyticsRows, sampleDispatcherLoads, sampleMembers, sampleRecentLoads } from './sampleOrg';

export const SAMPLE_REFUSAL = 'Switch off sample data in Settings to make changes to your real team.';

export interface MemberCredentials {
  email: string;
  password: string | null;
  note: string | null;
}

export interface BacklogStatus {
  running: boolean;
  message: string | null;
  tone: 'idle' | 'busy' | 'warn';
}

export interface TeamConsoleData {
  loads: OrgLoadRow[];
  recentLoads: OrgLoadRow[];
  dispatcherId: string | null;
  dispatcherLoads: OrgLoadRow[];
  activityFilter: string;
  error: string | null;
  credentials: MemberCredentials | null;
  backlog: BacklogStatus;
}

export interface TeamConsoleState extends TeamConsoleData {
  refresh(): Promise<void>;
  openDispatcher(userId: string): Promise<void>;
  closeDispatcher(): void;
  setActivityFilter(filter: string): void;
  setError(text: string | null): void;
  renameOrg(name: string): Promise<{ ok: true } | { ok: false; error: string }>;
  changeRole(memberId: string, role: OrgRole): Promise<void>;
  removeRosterMember(memberId: string): Promise<void>;
  runBacklog(): Promise<void>;
  showCredentials(email: string, password: string | null, note?: string | null): void;
  hideCredentials(): void;
  reset(): void;
}

export function initialTeamConsoleData(): TeamConsoleData {
  return {
    loads: [],
    recentLoads: [],
    dispatcherId: null,
    dispatcherLoads: [],
    activityFilter: 'all',
    error: null,
    credentials: null,
    backlog: { running: false, message: null, tone: 'idle' },
  };
}

// Outside the reactive state: the backlog run is single flight, and each refresh carries a
// number so that an older answer never overwrites a newer roster.
let backlogRunning = false;
let refreshGeneration = 0;
// Counts resets (sign-outs): an answer to a request sent before one belongs to the previous
// account and must not reach the console of the next.
let consoleSession = 0;

/** Taken before a request: answers, after its await, whether a sign-out came meanwhile. */
export function signOutWatch(): () => boolean {
  const session = consoleSession;
  return () => session !== consoleSession;
}

const account = () => useAccountStore.getState();

/**
 * The end of a backlog run: the calls scored, then those too short to score (counted
 * apart, never as reviewed), then any that a batch could not get to.
 */
export function backlogSummary(reviewed: number, tooShort: number, unreached: number): string {
  let text = `Reviewed ${reviewed}.`;
  if (tooShort > 0) text += ` ${tooShort} ${tooShort === 1 ? 'was' : 'were'} too short to review.`;
  if (unreached > 0) text += ` ${unreached} could not be reviewed — usually calls too short to read.`;
  else if (tooShort === 0) text += ' Nothing left to review.';
  return text;
}

export const useTeamConsoleStore = create<TeamConsoleState>()((set, get) => ({
  ...initialTeamConsoleData(),

  async refresh() {
    const { membership, demoMode } = account();
    if (!membership) return;
    const generation = ++refreshGeneration;
    set({ error: null });
    if (demoMode) {
      const roster = sampleMembers();
      set({ loads: sampleAnalyticsRows(), recentLoads: sampleRecentLoads(40) });
      account().refreshRoster(roster);
      return;
    }
    const client = backendClient();
    const [loads, members, recentLoads] = await Promise.all([
      fetchOrgLoads(client, membership.org_id),
      fetchOrgMembers(client, membership.org_id),
      fetchOrgRecentLoads(client, membership.org_id, 40),
    ]);
    // A newer refresh (or sample mode, or another account) has taken over meanwhile.
    if (generation !== refreshGeneration || account().membership?.org_id !== membership.org_id) return;
    set({ loads, recentLoads });
    account().refreshRoster(members);
  },

  async openDispatcher(userId) {
    const { membership, demoMode } = account();
    if (!membership) return;
    set({ dispatcherId: userId, dispatcherLoads: [] });
    useUiStore.getState().setAdminSection('dispatcher');
    const rows = demoMode
      ? sampleDispatcherLoads(userId, 100)
      : await fetchDispatcherLoads(backendClient(), membership.org_id, userId, 100);
    if (get().dispatcherId === userId) set({ dispatcherLoads: rows });
  },

  closeDispatcher() {
    set({ dispatcherId: null, dispatcherLoads: [] });
    useUiStore.getState().setAdminSection('overview');
  },

  setActivityFilter(filter) {
    set({ activityFilter: filter });
  },

  setError(text) {
    set({ error: text });
  },

  async renameOrg(name) {
    const { membership } = account();
    if (!membership) return { ok: false, error: 'Not a member of an organization' };
    const result = await updateOrganizationName(backendClient(), membership.org_id, name);
    if (!result.ok) return { ok: false, error: result.error || 'Could not rename the organization' };
    await account().refreshOrgContext();
    return { ok: true };
  },

  async changeRole(memberId, role) {
    await updateMemberRole(backendClient(), memberId, role);
    await get().refresh();
  },

  async removeRosterMember(memberId) {
    await removeMember(backendClient(), memberId);
    await get().refresh();
  },

  async runBacklog() {
    if (backlogRunning) return;
    backlogRunning = true;
    // After a sign-out the run stops quietly: no more batches under the next account, and
    // nothing written into its console.
    const signedOut = signOutWatch();
    try {
      set({ backlog: { running: true, message: 'Reviewing…', tone: 'busy' } });
      let total = 0;
      let tooShortTotal = 0;
      try {
        for (;;) {
          const { reviewed, tooShort, remaining } = await reviewBacklog();
          if (signedOut()) return;
          total += reviewed;
          tooShortTotal += tooShort;
          // A batch that looked at nothing ends the run even when calls remain.
          const stalled = reviewed + tooShort === 0;
          if (stalled || remaining === 0) {
            set({ backlog: { running: false, message: backlogSummary(total, tooShortTotal, stalled ? remaining : 0), tone: 'busy' } });
            break;
          }
          set({ backlog: { running: true, message: total === 0 ? 'Reviewing…' : `Reviewed ${total} so far…`, tone: 'busy' } });
        }
      } catch (err) {
        if (signedOut()) return;
        console.error('backlog review failed:', err);
        set({ backlog: { running: false, message: `Review stopped: ${errorText(err)}`, tone: 'warn' } });
        return;
      }
      await get().refresh();
    } finally {
      // reset() has already freed the flag, and a run of the next account may hold it now.
      if (!signedOut()) backlogRunning = false;
    }
  },

  showCredentials(email, password, note = null) {
    set({ credentials: { email, password, note: note ?? null } });
  },

  hideCredentials() {
    set({ credentials: null });
  },

  reset() {
    refreshGeneration += 1;
    consoleSession += 1;
    backlogRunning = false;
    set(initialTeamConsoleData());
  },
}));

/**
 * After a role change or a removal from the console: one's own row first re-reads the
 * membership (an admin who is no longer one leaves the console); then the roster; a report
 * whose member is no longer active closes.
 */
export async function postChangeRefresh(memberId: string): Promise<void> {
  if (account().membership?.id === memberId) {
    await account().refreshOrgContext();
    if (!isOrgAdmin(account().membership)) {
      useUiStore.getState().setAppMode('capture');
      return;
    }
  }
  await useTeamConsoleStore.getState().refresh();
  const { dispatcherId } = useTeamConsoleStore.getState();
  if (dispatcherId && !account().orgRoster.some((row) => row.user_id === dispatcherId && row.status === 'active')) {
    useTeamConsoleStore.getState().closeDispatcher();
  }
}

/** Whether a change may go ahead; in sample mode the console error says why not. */
export function refuseInSampleMode(): boolean {
  if (!account().demoMode) return false;
  useTeamConsoleStore.getState().setError(SAMPLE_REFUSAL);
  return true;
}

registerSignOutHook('resetTeamConsole', () => useTeamConsoleStore.getState().reset());
