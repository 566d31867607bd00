// One wrapper per native command that several screens call. Each passes exactly the
// argument keys the native reader looks up; those whose failure nobody can act on
// (window buttons, the widget toggle, pausing shortcuts while one is recorded) only log.
import { invokeCommand, invokeLogged } from './bridge';
import type {
  AudioDevice,
  InstallChannel,
  RozevIZDataWithConfidence,
  ShortcutAction,
  ShortcutsView,
} from './records';

/** Every native command by name, for the calls made without a wrapper. */
export const COMMANDS = Object.freeze({
  closeMain: 'close_main',
  minimizeMain: 'minimize_main',
  toggleMaximizeMain: 'toggle_maximize_main',
  openLegal: 'open_legal',
  openStorePage: 'open_store_page',
  copyToClipboard: 'copy_to_clipboard',
  openMainSettings: 'open_main_settings',
  appChannel: 'app_channel',
  installUpdate: 'install_update',
  listDevices: 'list_devices',
  isCaptureRunning: 'is_capture_running',
  startCapture: 'start_capture_cmd',
  stopCapture: 'stop_capture',
  captureKeepListening: 'capture_keep_listening',
  getLoadFields: 'get_load_fields',
  resetExtraction: 'reset_extraction',
  broadcastLoadFields: 'broadcast_load_fields',
  extractLoadData: 'extract_load_data',
  getShortcuts: 'get_shortcuts',
  setShortcut: 'set_shortcut',
  resetShortcuts: 'reset_shortcuts',
  setShortcutsPaused: 'set_shortcuts_paused',
  setCloseToTray: 'set_close_to_tray',
  getAutostart: 'get_autostart',
  setAutostart: 'set_autostart',
  toggleWidget: 'toggle_widget',
  continueInApp: 'continue_in_app',
  moveWidget: 'move_widget',
  setWidgetBounds: 'set_widget_bounds',
  isWidgetVisible: 'is_widget_visible',
  getWidgetPosition: 'get_widget_position',
  rcCredentialsGet: 'rc_credentials_get',
  rcCredentialsSet: 'rc_credentials_set',
  rcCredentialsClear: 'rc_credentials_clear',
  rcCredentialsUser: 'rc_credentials_user',
  showCallPopup: 'show_call_popup',
  hideCallPopup: 'hide_call_popup',
  openRcGuide: 'open_rc_guide',
  openTelegramLink: 'open_telegram_link',
});

export type StartCaptureArgs = {
  /** "mic:" and an index, or "system:default". */
  deviceId: string;
  mixSystemAudio: boolean;
  deepgramToken: string;
  captureId?: string | null;
};

// ---- reject on failure ----------------------------------------------------------------

export const listDevices = () => invokeCommand<AudioDevice[]>(COMMANDS.listDevices);
export const isCaptureRunning = () => invokeCommand<boolean>(COMMANDS.isCaptureRunning);
/** The caller's object goes through as it is. */
export const startCapture = (args: StartCaptureArgs) =>
  invokeCommand<null>(COMMANDS.startCapture, args);
export const stopCapture = () => invokeCommand<null>(COMMANDS.stopCapture);
export const captureKeepListening = () => invokeCommand<null>(COMMANDS.captureKeepListening);
export const resetExtraction = () => invokeCommand<null>(COMMANDS.resetExtraction);
/** Merges into the native store and answers the merged load. */
export const broadcastLoadFields = (fields: RozevIZDataWithConfidence) =>
  invokeCommand<RozevIZDataWithConfidence>(COMMANDS.broadcastLoadFields, { fields });
export const openLegal = (url: string) => invokeCommand<null>(COMMANDS.openLegal, { url });
export const openRcGuide = (url: string) => invokeCommand<null>(COMMANDS.openRcGuide, { url });
export const openTelegramLink = (url: string) => invokeCommand<null>(COMMANDS.openTelegramLink, { url });
export const isWidgetVisible = () => invokeCommand<boolean>(COMMANDS.isWidgetVisible);
export const getShortcuts = () => invokeCommand<ShortcutsView>(COMMANDS.getShortcuts);
/** A null accelerator turns the shortcut off. */
export const setShortcut = (action: ShortcutAction, accelerator: string | null) =>
  invokeCommand<ShortcutsView>(COMMANDS.setShortcut, { action, accelerator });
export const resetShortcuts = () => invokeCommand<ShortcutsView>(COMMANDS.resetShortcuts);
export const setCloseToTray = (enabled: boolean) => invokeCommand<null>(COMMANDS.setCloseToTray, { enabled });
/** Null when the system cannot tell. */
export const getAutostart = () => invokeCommand<boolean | null>(COMMANDS.getAutostart);
export const setAutostart = (enabled: boolean) => invokeCommand<null>(COMMANDS.setAutostart, { enabled });
export const appChannel = () => invokeCommand<InstallChannel>(COMMANDS.appChannel);
/** False when there is no update; after a successful install the process ends and nothing answers. */
export const installUpdate = () => invokeCommand<false>(COMMANDS.installUpdate);
export const openStorePage = (productId: string) => invokeCommand<null>(COMMANDS.openStorePage, { productId });

// ---- log on failure --------------------------------------------------------------------

export const toggleWidget = () => invokeLogged(COMMANDS.toggleWidget);
export const minimizeMain = () => invokeLogged(COMMANDS.minimizeMain);
export const toggleMaximizeMain = () => invokeLogged(COMMANDS.toggleMaximizeMain);
export const closeMain = () => invokeLogged(COMMANDS.closeMain);
export const setShortcutsPaused = (paused: boolean) => invokeLogged(COMMANDS.setShortcutsPaused, { paused });
