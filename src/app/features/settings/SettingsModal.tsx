// The settings page: one full-window page over the app, a navigation column of sections
// grouped under "You", "Integrations" and "App", and one section at a time. It shows
// while the interface store says "settings" and someone is signed in; the section shown
// survives closing and reopening.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { getAppVersion } from '../../../core/bridge';
import { Icon } from '../../../core/Icon';
import { exitGhost } from '../../components/exitGhost';
import '../../components/dialogs.css';
import { WindowControls } from '../../components/WindowControls';
import { useUpdateOffer } from '../../main/frameSlots';
import { useAccountStore } from '../../stores/accountStore';
import { useUiStore } from '../../stores/uiStore';
import {
  activeNavItem,
  resolveSection,
  SETTINGS_SECTIONS,
  SETTINGS_SLOTS,
  visibleGroups,
  type SettingsSectionId,
} from './sections';
import { SideNavItem } from './SideNavItem';
import { useSlidingHighlight } from './useSlidingHighlight';
import './settings.css';

/** The state dot of the RingCentral item, for the telephony feature's NavBadge. */
export function RingCentralNavDot({ state }: { state: string }) {
  if (state === 'live') return <span className="lf-nav-dot bg-emerald-400" title="Live" aria-label="Live" role="img" />;
  if (state === 'needs_reconnect' || state === 'error') {
    return <span className="lf-nav-dot bg-red-400" title="Needs attention" aria-label="Needs attention" role="img" />;
  }
  return null;
}

export function SettingsNavBadge({ id }: { id: SettingsSectionId }) {
  const invites = useAccountStore((s) => s.invites.length);
  if (id === 'organization') {
    if (invites <= 0) return null;
    return (
      <span className="lf-nav-count" aria-label={`${invites} pending`}>
        {invites}
      </span>
    );
  }
  const Badge = SETTINGS_SLOTS[id]?.NavBadge;
  return Badge ? <Badge /> : null;
}

export function SettingsVersionLine() {
  const [version, setVersion] = useState<string | null>(null);
  const channel = useUpdateOffer((s) => s.channel);
  const update = useUpdateOffer((s) => s.update);

  useEffect(() => {
    let live = true;
    void getAppVersion().then((v) => {
      if (live) setVersion(v);
    });
    return () => {
      live = false;
    };
  }, []);

  if (!version) return null;
  return (
    <div className="lf-settings-version px-5 pb-4 pt-3 text-xs text-slate-400">
      <p data-testid="settings-version">
        RozevIZ v{version}
        {channel === 'store' && ' · Microsoft Store'}
      </p>
      {update && (
        <button
          type="button"
          className="mt-1 text-accent-300 underline underline-offset-2 hover:text-accent-200"
          onClick={() => useUiStore.getState().openModalByName('update')}
        >
          v{update.version} available
        </button>
      )}
    </div>
  );
}

function SettingsPage({ pageRef }: { pageRef: RefObject<HTMLDivElement> }) {
  const requested = useUiStore((s) => s.settingsSection);
  const closeModal = useUiStore((s) => s.closeModal);
  const setSettingsSection = useUiStore((s) => s.setSettingsSection);
  const section = resolveSection(requested);
  const active = activeNavItem(section);
  const parent = section.parent ? SETTINGS_SECTIONS[section.parent] : null;
  const Content = SETTINGS_SLOTS[section.id]?.Content ?? null;

  const navRef = useRef<HTMLElement>(null);
  const barRef = useRef<HTMLDivElement>(null);
  const titleRef = useRef<HTMLHeadingElement>(null);
  useSlidingHighlight(navRef, barRef, active);

  // Opening and every change of section put the keyboard on the page's title.
  useEffect(() => {
    titleRef.current?.focus({ preventScroll: true });
  }, [section.id]);

  return (
    <div
      ref={pageRef}
      role="dialog"
      aria-modal="true"
      aria-labelledby="settings-title"
      className="lf-settings lf-fade-in fixed inset-0 z-40 flex text-slate-100"
    >
      <aside className="lf-settings-aside flex w-56 shrink-0 flex-col overflow-y-auto border-r border-white/[0.06] bg-black/20">
        <div data-shell-drag-region="" className="lf-settings-aside-top select-none px-3 pb-1 pt-4">
          <button
            type="button"
            title="Back to the app (Esc)"
            aria-label="Back"
            className="lf-settings-back inline-flex items-center gap-2 rounded-lg px-2.5 py-1.5 text-sm font-medium text-slate-400 hover:bg-white/5 hover:text-slate-100"
            onClick={closeModal}
          >
            <Icon name="arrow-left" className="h-4 w-4 shrink-0" />
            <span className="lf-narrow-hide">Back</span>
          </button>
        </div>
        <h2
          data-shell-drag-region=""
          className="lf-narrow-hide select-none px-5 pb-3 pt-3 text-xl font-bold tracking-tight text-slate-50"
        >
          Settings
        </h2>
        <nav ref={navRef} aria-label="Settings sections" className="lf-settings-nav relative px-3 pb-4">
          <div ref={barRef} className="lf-settings-hl" aria-hidden="true" />
          {visibleGroups().map((group) => (
            <div key={group.label} className="lf-settings-group">
              <p className="lf-narrow-hide px-2.5 pb-1.5 pt-4 text-[11px] font-semibold uppercase tracking-wider text-slate-400">
                {group.label}
              </p>
              <ul className="space-y-0.5">
                {group.items.map((item) => (
                  <SideNavItem
                    key={item.id}
                    id={item.id}
                    label={item.label}
                    icon={item.icon}
                    active={item.id === active}
                    labelClass="lf-narrow-hide"
                    onSelect={() => setSettingsSection(item.id)}
                  >
                    <span className="lf-settings-nav-badge">
                      <SettingsNavBadge id={item.id} />
                    </span>
                  </SideNavItem>
                ))}
              </ul>
            </div>
          ))}
        </nav>
        <div className="lf-narrow-hide mt-auto">
          <SettingsVersionLine />
        </div>
      </aside>

      <div data-settings-main="" className="flex min-w-0 flex-1 flex-col">
        <div data-shell-drag-region="" className="lf-settings-topbar flex select-none items-start justify-between gap-4 px-8 pb-5 pt-5">
          <div className="min-w-0 pt-1">
            {parent && (
              <div className="mb-1 flex items-center gap-1.5 text-xs font-medium text-slate-400">
                <button
                  type="button"
                  aria-label={`Back to ${parent.title}`}
                  title={`Back to ${parent.title}`}
                  className="-ml-1 flex h-6 w-6 items-center justify-center rounded-md text-slate-400 hover:bg-white/5 hover:text-slate-100"
                  onClick={() => setSettingsSection(parent.id)}
                >
                  <Icon name="arrow-left" className="h-3.5 w-3.5" />
                </button>
                <span>{parent.title}</span>
              </div>
            )}
            <h1
              id="settings-title"
              ref={titleRef}
              tabIndex={-1}
              className="text-2xl font-bold tracking-tight text-slate-50 outline-none"
            >
              {section.title}
            </h1>
            {!parent && <p className="mt-1 text-sm text-slate-400">{section.subtitle}</p>}
          </div>
          <WindowControls dragRegion />
        </div>
        <div className="lf-settings-body min-h-0 flex-1 overflow-y-auto px-8 pb-12">
          <div key={section.id} className="lf-section-in max-w-[44rem]">
            {Content && <Content />}
          </div>
        </div>
      </div>
    </div>
  );
}

export function SettingsModal() {
  const requested = useUiStore((s) => s.openModal === 'settings');
  const signedIn = useAccountStore((s) => s.user !== null);
  const shown = requested && signedIn;
  const pageRef = useRef<HTMLDivElement>(null);

  // The focus goes back where it was when the page closes. Taken while rendering the
  // opening, before the title takes the focus.
  const focusBefore = useRef<Element | null>(null);
  const wasShown = useRef(false);
  if (shown && !wasShown.current && typeof document !== 'undefined') focusBefore.current = document.activeElement;
  wasShown.current = shown;

  useEffect(() => {
    if (!shown) return undefined;
    const previous = focusBefore.current as HTMLElement | null;
    return () => {
      if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus({ preventScroll: true });
    };
  }, [shown]);

  // The exit: a copy of the page fades away, its content column sinking a little.
  useLayoutEffect(() => {
    if (!shown) return undefined;
    const node = pageRef.current;
    return () =>
      exitGhost(node, document.body, {
        root: 'fade',
        panel: (copy) => copy.querySelector('[data-settings-main]'),
      });
  }, [shown]);

  // Bubbling, on the document: an open popover takes Escape first (capturing on the
  // window) and stops it there, and a field that handled Escape itself prevents it.
  useEffect(() => {
    if (!shown) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
      useUiStore.getState().closeModal();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [shown]);

  if (!shown || typeof document === 'undefined') return null;
  return createPortal(<SettingsPage pageRef={pageRef} />, document.body);
}
