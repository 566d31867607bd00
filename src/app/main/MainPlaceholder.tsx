import { useEffect, useState } from 'react';
import { getAppVersion } from '../../core/bridge';

/** Stands in for the main window until the real application arrives. */
export function MainPlaceholder() {
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    void getAppVersion().then((text) => {
      if (current) setVersion(text);
    });
    return () => {
      current = false;
    };
  }, []);

  return (
    <main className="flex h-full select-none flex-col items-center justify-center gap-3 bg-gradient-to-b from-slate-900 to-slate-950">
      <div className="flex items-center gap-3">
        <span aria-hidden className="h-3 w-3 rounded-full bg-sky-400 shadow-[0_0_12px] shadow-sky-400/60" />
        <h1 className="text-3xl font-extrabold tracking-tight text-slate-50">RozevIZ</h1>
      </div>
      <p className="text-sm font-medium text-slate-400">Dispatch assistant</p>
      {version && (
        <p className="rounded-md border border-slate-800 px-2 py-0.5 font-mono text-xs text-slate-500">
          v{version}
        </p>
      )}
    </main>
  );
}
