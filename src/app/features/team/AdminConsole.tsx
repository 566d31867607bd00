// The team console, the main window's screen for owners and admins: a sidebar with the
// sections, a top bar with the section's title, and the section itself. It refreshes on
// first show, whenever the membership is re-read and when sample mode changes; an
// account that is no longer owner or admin goes back to capture mode.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ADMIN_NAV, ADMIN_SECTIONS, type AdminSection } from '../../../core/constants';
import { Icon, type IconProps } from '../../../core/Icon';
import { WindowControls } from '../../components/WindowControls';
import { isOrgAdmin, useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import '../settings/settings.css';
import { SideNavItem } from '../settings/SideNavItem';
import { useSlidingHighlight } from '../settings/useSlidingHighlight';
import { AdminSettingsPanel } from './AdminSettingsPanel';
import { DispatcherReport } from './DispatcherReport';
import { ErrorLine } from './parts';
import { SampleDataBanner } from './SampleDataBanner';
import { TeamActivity } from './TeamActivity';
import { TeamMembersPanel } from './TeamMembersPanel';
import { TeamOverview } from './TeamOverview';
import { useTeamConsoleStore } from './teamConsoleStore';
import './team.css';

const NAV_ICONS: Record<string, IconProps['name']> = {
  overview: 'bar-chart',
  team: 'users',
  activity: 'clipboard-list',
  settings: 'settings',
};

function subtitleOf(section: AdminSection, orgName: string): string {
  if (section === 'settings') return `${orgName || 'Your organization'}: its name, reviews and sample data.`;
  if (section === 'dispatcher') return 'Everything this dispatcher has captured.';
  return ADMIN_SECTIONS[section].subtitle ?? '';
}

/** Refreshes as the console is shown and as it changes; answers whether a refresh is on its way. */
function useConsoleRefresh(): boolean {
  const [busy, setBusy] = useState(true);
  // Keyed on the organisation and role, not the membership object: every re-read stores a
  // new object, and a refresh for each would wipe an error shown just after the re-read.
  const orgId = useAccountStore((s) => s.membership?.org_id);
  const role = useAccountStore((s) => s.membership?.role);
  const demoMode = useAccountStore((s) => s.demoMode);
  const shownWith = useRef<boolean | null>(null);
  useEffect(() => {
    if (!orgId || !role || !isOrgAdmin({ role })) {
      useUiStore.getState().setAppMode('capture');
      return;
    }
    // Showing the console anew, or switching sample mode, closes an open report; a
    // membership re-read leaves it open.
    const console = useTeamConsoleStore.getState();
    if (shownWith.current !== demoMode && console.dispatcherId) console.closeDispatcher();
    shownWith.current = demoMode;
    let live = true;
    setBusy(true);
    void console.refresh().finally(() => {
      if (live) setBusy(false);
    });
    return () => {
      live = false;
    };
  }, [orgId, role, demoMode]);
  return busy;
}

export function AdminConsole() {
  const busy = useConsoleRefresh();
  const requested = useUiStore((s) => s.adminSection);
  const membership = useAccountStore((s) => s.membership);
  const email = useAccountStore((s) => s.user?.email ?? '');
  const demo = useAccountStore((s) => s.demoMode);
  const roster = useAccountStore((s) => s.orgRoster);
  const error = useTeamConsoleStore((s) => s.error);
  const section: AdminSection = (requested in ADMIN_SECTIONS ? requested : 'overview') as AdminSection;
  const dispatcherId = useTeamConsoleStore((s) => s.dispatcherId);
  const dispatcherEmail = roster.find((r) => r.user_id === dispatcherId)?.invited_email;
  const activeCount = roster.filter((r) => r.status === 'active').length;
  const orgName = membership?.organizations?.name ?? '';
  const navRef = useRef<HTMLElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  useSlidingHighlight(navRef, barRef, section === 'dispatcher' ? 'overview' : section);

  const choose = (id: AdminSection) => {
    useTeamConsoleStore.getState().setError(null);
    if (useTeamConsoleStore.getState().dispatcherId) useTeamConsoleStore.setState({ dispatcherId: null, dispatcherLoads: [] });
    useUiStore.getState().setAdminSection(id);
  };

  const title = section === 'dispatcher' ? dispatcherEmail || 'Dispatcher' : ADMIN_SECTIONS[section].title;
  let body: ReactNode;
  if (section === 'team') body = <TeamMembersPanel />;
  else if (section === 'activity') body = <TeamActivity />;
  else if (section === 'settings') body = <AdminSettingsPanel />;
  else if (section === 'dispatcher') body = <DispatcherReport />;
  else body = <TeamOverview />;

  return (
    <div className="lf-admin fixed inset-0 flex text-slate-100" data-admin-console="">
      <aside className="lf-admin-aside flex shrink-0 flex-col border-r border-white/[0.06] bg-black/20">
        <div data-shell-drag-region="" className="select-none px-4 pb-2 pt-5">
          <div className="flex items-center gap-2.5">
            <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl bg-accent-500/15 text-accent-300 ring-1 ring-inset ring-accent-400/30">
              <Icon name="building" className="h-5 w-5" />
            </div>
            <div className="lf-admin-wide min-w-0">
              <p className="truncate text-sm font-bold text-slate-50" data-org-name="">
                {orgName || 'Organization'}
              </p>
              <p className="truncate text-xs text-slate-400">Signed in as {membership?.role ?? ''}</p>
            </div>
          </div>
        </div>
        <nav ref={navRef} aria-label="Admin sections" className="lf-settings-nav relative px-3 pb-4 pt-2">
          <div ref={barRef} className="lf-settings-hl" aria-hidden="true" />
          <ul className="space-y-0.5">
            {ADMIN_NAV.map((item) => (
              <SideNavItem
                key={item.id}
                id={item.id}
                label={item.label}
                icon={NAV_ICONS[item.id] ?? 'list'}
                active={item.id === section || (section === 'dispatcher' && item.id === 'overview')}
                labelClass="lf-admin-wide"
                onSelect={() => choose(item.id)}
              >
                {item.id === 'team' && activeCount > 0 && (
                  <span className="lf-admin-wide lf-nav-count" aria-label={`${activeCount} active`}>
                    {activeCount}
                  </span>
                )}
              </SideNavItem>
            ))}
          </ul>
        </nav>
        <div className="mt-auto space-y-2 px-3 pb-4">
          <button
            type="button"
            title="Capture a load"
            className="flex w-full items-center justify-center gap-2 rounded-lg bg-accent-500 px-3 py-2 text-sm font-semibold text-accent-ink hover:bg-accent-400 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-300/60"
            onClick={() => useUiStore.getState().setAppMode('capture', { persist: true })}
          >
            <Icon name="mic" className="h-4 w-4 shrink-0" />
            <span className="lf-admin-wide">Capture a load</span>
          </button>
          <p className="lf-admin-wide truncate px-1 text-xs text-slate-400">{email}</p>
        </div>
      </aside>
      <div className="flex min-w-0 flex-1 flex-col">
        <header data-shell-drag-region="" className="flex select-none items-start justify-between gap-3 px-6 pb-4 pt-4">
          <div className="min-w-0 pt-1">
            <h2 className="truncate text-xl font-bold tracking-tight text-slate-50">{title}</h2>
            <p className="truncate text-sm text-slate-400">{subtitleOf(section, orgName)}</p>
          </div>
          <div className="flex items-center gap-2" data-shell-no-drag="">
            <button
              type="button"
              title="Refresh"
              aria-label="Refresh"
              className="inline-flex items-center gap-1.5 rounded-lg border border-white/10 bg-slate-800/80 px-3 py-1.5 text-sm font-medium text-slate-200 hover:bg-slate-700/80 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/50"
              onClick={() => void useTeamConsoleStore.getState().refresh()}
            >
              <Icon name="refresh" className="h-4 w-4" />
              <span className="lf-admin-wide">Refresh</span>
            </button>
            <WindowControls dragRegion />
          </div>
        </header>
        {/* A section opens at its top. */}
        <main key={section} aria-busy={busy} className="min-h-0 flex-1 space-y-4 overflow-y-auto px-6 pb-6">
          {demo && <SampleDataBanner />}
          <ErrorLine text={error} />
          {body}
        </main>
      </div>
    </div>
  );
}

export default AdminConsole;
