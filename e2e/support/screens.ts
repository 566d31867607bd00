// Screenshots for looking at what was built, and the main window's size for them.
import { expect, type Page } from '@playwright/test';
import { execFile } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { promisify } from 'node:util';
import { visibleWindows, type RunningApp } from './app';

export const SHOTS = resolve(__dirname, '../test-results');
const run = promisify(execFile);

/** Waits for entrances to settle, then writes test-results/NAME.png. */
export async function shot(page: Page, name: string) {
  await page.waitForTimeout(400);
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: resolve(SHOTS, `${name}.png`) });
}

/** Resizes the app's main window (its title is the app's name) from outside, as a window manager would. */
export async function sizeMainWindow(app: RunningApp, width: number, height: number) {
  const [id] = await visibleWindows('RozevIZ', app.proc.pid);
  expect(id, 'the main window').toBeTruthy();
  await run('xdotool', ['windowsize', id!, String(width), String(height)]);
}
