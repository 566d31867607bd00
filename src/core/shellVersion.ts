// The application version comes from the native shell's injected `__SHELL__`
// object. Until the bridge is in place its exact shape is not fixed, so accept
// either a plain text or a function that returns one (directly or as a promise).

export interface ShellGlobal {
  version?: unknown;
}

declare global {
  interface Window {
    __SHELL__?: ShellGlobal;
  }
}

/** The version text, or null outside the shell or when the shell cannot say. */
export async function readShellVersion(
  shell: ShellGlobal | undefined = window.__SHELL__,
): Promise<string | null> {
  if (!shell) return null;
  try {
    const raw = typeof shell.version === 'function' ? await shell.version() : shell.version;
    return typeof raw === 'string' && raw.trim() !== '' ? raw.trim() : null;
  } catch {
    return null;
  }
}
