// Shared looks of the sign-in dialog's fields and buttons.
export const FIELD =
  'block w-full rounded-lg border border-white/10 bg-slate-950/60 px-3 py-2 text-sm text-slate-100 ' +
  'placeholder:text-slate-400 shadow-inner shadow-black/20 transition-colors ' +
  'hover:border-white/20 focus:border-accent-400/70 focus:outline-none focus:ring-2 focus:ring-accent-400/20 ' +
  'disabled:cursor-not-allowed disabled:opacity-60';

export const LABEL = 'mb-1.5 block text-xs font-medium text-slate-300';

export const PRIMARY_BUTTON =
  'flex w-full items-center justify-center rounded-lg bg-accent-500 px-4 py-2.5 text-sm font-semibold text-accent-ink ' +
  'shadow-lg shadow-accent-500/20 transition hover:bg-accent-400 active:translate-y-px ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-300 focus-visible:ring-offset-2 focus-visible:ring-offset-slate-900 ' +
  'disabled:pointer-events-none disabled:opacity-40';

export const LINK_BUTTON =
  'rounded text-xs font-medium text-slate-400 underline-offset-4 transition-colors hover:text-slate-100 hover:underline ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent-400/50 disabled:pointer-events-none disabled:opacity-40';

export const ERROR_TEXT = 'text-sm text-red-400';
export const INFO_TEXT = 'text-sm text-emerald-400';
