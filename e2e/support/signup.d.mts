// Types of signup.mjs for the TypeScript specs.
import type { Page } from '@playwright/test';

/** How long each wait of a step may take, in milliseconds; the page's default when left out. */
export interface StepWaits {
  timeout?: number;
}

export declare const BACKEND: string;
export declare const HOOK_HEADERS: Readonly<Record<'X-Devstack-Secret', string>>;

export declare function latestCode(email: string): Promise<string>;
export declare function startSignUp(page: Page, email: string, password: string, waits?: StepWaits): Promise<void>;
export declare function signUp(page: Page, email: string, password: string, waits?: StepWaits): Promise<void>;
export declare function dismissTutorial(page: Page, waits?: StepWaits): Promise<void>;
