import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell, type FakeShell } from '../test/fakeShell';
import * as commands from './commands';
import type { RozevIZDataWithConfidence } from './records';

let shell: FakeShell;

beforeEach(() => {
  shell = installFakeShell();
  shell.invoke.mockRejectedValue('refused');
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const fields = { data: {}, confidence: {} } as unknown as RozevIZDataWithConfidence;
const capture = { deviceId: 'mic:0', mixSystemAudio: true, deepgramToken: 't', captureId: null };

// The native side reads arguments by key, so a wrong or extra key is a failed call there.
it.each<[string, string, Record<string, unknown>, 'rejects' | 'logs', () => Promise<unknown>]>([
  ['listDevices', 'list_devices', {}, 'rejects', () => commands.listDevices()],
  ['isCaptureRunning', 'is_capture_running', {}, 'rejects', () => commands.isCaptureRunning()],
  ['startCapture', 'start_capture_cmd', capture, 'rejects', () => commands.startCapture(capture)],
  ['stopCapture', 'stop_capture', {}, 'rejects', () => commands.stopCapture()],
  ['captureKeepListening', 'capture_keep_listening', {}, 'rejects', () => commands.captureKeepListening()],
  ['resetExtraction', 'reset_extraction', {}, 'rejects', () => commands.resetExtraction()],
  ['broadcastLoadFields', 'broadcast_load_fields', { fields }, 'rejects', () => commands.broadcastLoadFields(fields)],
  ['openLegal', 'open_legal', { url: 'https://x/legal' }, 'rejects', () => commands.openLegal('https://x/legal')],
  ['openRcGuide', 'open_rc_guide', { url: 'https://x/guide' }, 'rejects', () => commands.openRcGuide('https://x/guide')],
  ['openTelegramLink', 'open_telegram_link', { url: 'https://t/b' }, 'rejects', () => commands.openTelegramLink('https://t/b')],
  ['isWidgetVisible', 'is_widget_visible', {}, 'rejects', () => commands.isWidgetVisible()],
  ['getShortcuts', 'get_shortcuts', {}, 'rejects', () => commands.getShortcuts()],
  ['setShortcut', 'set_shortcut', { action: 'show_main', accelerator: null }, 'rejects', () => commands.setShortcut('show_main', null)],
  ['resetShortcuts', 'reset_shortcuts', {}, 'rejects', () => commands.resetShortcuts()],
  ['setCloseToTray', 'set_close_to_tray', { enabled: false }, 'rejects', () => commands.setCloseToTray(false)],
  ['getAutostart', 'get_autostart', {}, 'rejects', () => commands.getAutostart()],
  ['setAutostart', 'set_autostart', { enabled: true }, 'rejects', () => commands.setAutostart(true)],
  ['appChannel', 'app_channel', {}, 'rejects', () => commands.appChannel()],
  ['installUpdate', 'install_update', {}, 'rejects', () => commands.installUpdate()],
  ['openStorePage', 'open_store_page', { productId: '9NBLGGH4NNS1' }, 'rejects', () => commands.openStorePage('9NBLGGH4NNS1')],
  ['toggleWidget', 'toggle_widget', {}, 'logs', () => commands.toggleWidget()],
  ['minimizeMain', 'minimize_main', {}, 'logs', () => commands.minimizeMain()],
  ['toggleMaximizeMain', 'toggle_maximize_main', {}, 'logs', () => commands.toggleMaximizeMain()],
  ['closeMain', 'close_main', {}, 'logs', () => commands.closeMain()],
  ['setShortcutsPaused', 'set_shortcuts_paused', { paused: true }, 'logs', () => commands.setShortcutsPaused(true)],
])('%s calls %s with exactly its keys', async (_wrapper, command, args, kind, call) => {
  const result = call();
  if (kind === 'rejects') {
    await expect(result).rejects.toBe('refused');
  } else {
    await expect(result).resolves.toBeUndefined();
    expect(console.error).toHaveBeenCalledWith(`${command} failed:`, 'refused');
  }
  expect(shell.invoke).toHaveBeenCalledExactlyOnceWith(command, args);
});
