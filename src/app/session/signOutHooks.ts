// Where the stores of later features plug into the sign-out sequence and the account
// deletion. The capture store registers its release, the team console its reset and the
// telephony module its credential clean-up; until they exist the defaults stand in.
import { invokeCommand } from '../../core/bridge';
import { COMMANDS } from '../../core/commands';

export interface SignOutHooks {
  /** Stops a running capture, saves what is pending and clears the current load. */
  releaseCapture: () => Promise<void>;
  /** Empties the team console. */
  resetTeamConsole: () => void;
  /** Deletes the user's stored telephony login from the credential store. */
  clearStoredCredentials: (userId: string) => Promise<void>;
}

const defaults: SignOutHooks = {
  releaseCapture: async () => {},
  resetTeamConsole: () => {},
  clearStoredCredentials: async (userId) => {
    await invokeCommand(COMMANDS.rcCredentialsClear, { userId });
  },
};

const hooks: SignOutHooks = { ...defaults };

/** Puts a store's own step in place; the returned function restores the default. */
export function registerSignOutHook<K extends keyof SignOutHooks>(name: K, hook: SignOutHooks[K]): () => void {
  hooks[name] = hook;
  return () => {
    if (hooks[name] === hook) hooks[name] = defaults[name];
  };
}

export function signOutHook<K extends keyof SignOutHooks>(name: K): SignOutHooks[K] {
  return hooks[name];
}
