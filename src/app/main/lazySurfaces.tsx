// Surfaces of the main window that the first screen does not show: their code is a chunk
// of its own, fetched and run on first use, so that only the sign-in dialog or the capture
// screen runs before the first paint. Once the page has loaded, the chunks are fetched in
// the background, so the first click on a door to one of them is as quick as before.
// A surface that lands later adds a row here and a Lazy component like LazySettings.
import { lazy, Suspense, useState, type ComponentType } from 'react';
import { ErrorBoundary } from '../../core/ErrorBoundary';
import { loadOnce } from '../../core/loadOnce';
import { afterPageLoad } from '../../core/pageStart';
import { settingsSectionsOffered } from '../features/settings/sectionOffers';
import { useUiStore } from '../stores/uiStore';

type Loader = () => Promise<{ default: ComponentType }>;

const LOADERS = {
  // With every section the features send after the page's load.
  settings: () =>
    Promise.all([import('../features/settings/SettingsModal'), settingsSectionsOffered()]).then(([m]) => ({
      default: m.SettingsModal,
    })),
  shortcutSettings: () => import('../features/shortcuts/ShortcutSettings').then((m) => ({ default: m.ShortcutSettings })),
  shortcutConflicts: () =>
    import('../features/shortcuts/ShortcutConflictNotice').then((m) => ({ default: m.ShortcutConflictNotice })),
  checkIn: () => import('../capture/CheckInDialog').then((m) => ({ default: m.CheckInDialog })),
  transcript: () => import('../capture/LiveTranscript').then((m) => ({ default: m.LiveTranscript })),
  loadHistory: () => import('../features/history/LoadHistoryDialog'),
  myStats: () => import('../features/stats/MyStatsDialog'),
  callBanner: () => import('../features/telephony/CallPromptBanner'),
  telegramSettings: () => import('../features/telegram/TelegramSettingsPanel'),
  staffConsole: () => import('../features/staff/StaffConsole'),
  feedback: () => import('../features/feedback/FeedbackSurfaces'),
  adminConsole: () => import('../features/team/AdminConsole'),
  invitationBanner: () => import('../features/team/TeamInvitationBanner'),
  organizationSettings: () => import('../features/team/OrganizationSettings'),
  organizationDialog: () => import('../features/team/OrganizationDialog'),
} satisfies Record<string, Loader>;

export type LazySurfaceName = keyof typeof LOADERS;

// What has arrived: rendered at once, without a pass through Suspense.
const loaded = new Map<LazySurfaceName, ComponentType>();
// Each chunk is asked for once; a failed fetch is asked for again at the next use.
const loaders = new Map<LazySurfaceName, () => Promise<{ default: ComponentType }>>();

export function loadSurface(name: LazySurfaceName): Promise<{ default: ComponentType }> {
  let load = loaders.get(name);
  if (!load) {
    load = loadOnce(() =>
      LOADERS[name]().then((module) => {
        loaded.set(name, module.default);
        return module;
      }),
    );
    loaders.set(name, load);
  }
  return load();
}

/** Fetches every lazy surface's code; answers when all have arrived (or failed). */
export function preloadSurfaces(): Promise<void> {
  return Promise.allSettled((Object.keys(LOADERS) as LazySurfaceName[]).map(loadSurface)).then(() => undefined);
}

/**
 * Starts the background fetch once the page has painted and loaded: after the next frame
 * and the page's load, when the page is idle, so that it never delays what the dispatcher
 * is waiting for.
 */
export function preloadSurfacesAfterPaint(): () => void {
  let cancelled = false;
  let idle: number | undefined;
  const frame = requestAnimationFrame(() => {
    const start = () => {
      if (!cancelled) void preloadSurfaces();
    };
    void afterPageLoad().then(() => {
      if (cancelled) return;
      idle = typeof requestIdleCallback === 'function' ? requestIdleCallback(start, { timeout: 2000 }) : window.setTimeout(start, 200);
    });
  });
  return () => {
    cancelled = true;
    cancelAnimationFrame(frame);
    if (idle !== undefined) {
      if (typeof cancelIdleCallback === 'function') cancelIdleCallback(idle);
      else window.clearTimeout(idle);
    }
  };
}

const SettingsSurface = lazy(() => loadSurface('settings'));

/** The settings page, mounted from its first opening on (so that it can play its exit). */
export function LazySettings() {
  const requested = useUiStore((s) => s.openModal === 'settings');
  const [wanted, setWanted] = useState(requested);
  if (requested && !wanted) setWanted(true);
  return wanted ? <SurfaceHost name="settings" lazyComponent={SettingsSurface} /> : null;
}

/**
 * A surface that is mounted all along but never part of the first screen (a settings
 * section, a notice or dialog that waits for its event): its code arrives once the page has
 * loaded, with the preload.
 */
export function lazySurface(name: LazySurfaceName): ComponentType {
  // Mounted with the first view yet never part of it: its code waits for the page's load.
  const Lazy = lazy(() => afterPageLoad().then(() => loadSurface(name)));
  return function LazySurface() {
    return <SurfaceHost name={name} lazyComponent={Lazy} />;
  };
}

// Chosen once, when the surface first mounts: its code when it has arrived (the usual
// case, thanks to the preload), rendered at once as if it had never been split off; else
// the lazy component, which waits for the chunk. Never switched later, which would remount it.
function SurfaceHost({ name, lazyComponent: Lazy }: { name: LazySurfaceName; lazyComponent: ComponentType }) {
  const [Loaded] = useState<ComponentType | undefined>(() => loaded.get(name));
  return (
    <ErrorBoundary name={`The surface "${name}"`}>
      {Loaded ? (
        <Loaded />
      ) : (
        <Suspense fallback={null}>
          <Lazy />
        </Suspense>
      )}
    </ErrorBoundary>
  );
}
