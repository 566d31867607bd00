// The in-window question about an answered call, at the top of the main window.
import { useRingCentralStore } from './ringCentralStore';
import { answerCallPrompt } from './service';

export function CallPromptBanner() {
  const prompt = useRingCentralStore((s) => s.prompt);
  if (!prompt) return null;
  const device = prompt.kind === 'device';
  const question = device ? 'Did you just answer this call on this computer?' : `Capture this call with ${prompt.label}?`;
  return (
    <div
      role="alertdialog"
      aria-label={question}
      className="fixed left-1/2 top-4 z-50 bg-slate-900/95 backdrop-blur flex w-[32rem] max-w-[calc(100vw-2rem)] -translate-x-1/2 flex-wrap items-center gap-3 rounded-2xl border border-white/10 px-4 py-3 shadow-2xl"
    >
      <p className="min-w-0 flex-1 text-sm text-slate-100">{question}</p>
      <div className="flex gap-2">
        <button
          type="button"
          className="rounded-lg bg-accent-500 px-3 py-1.5 text-sm font-semibold text-accent-ink hover:bg-accent-400"
          onClick={() => answerCallPrompt(true)}
        >
          {device ? 'Yes, this computer' : 'Start'}
        </button>
        <button
          type="button"
          className="rounded-lg border border-white/15 px-3 py-1.5 text-sm font-medium text-slate-200 hover:bg-white/5"
          onClick={() => answerCallPrompt(false)}
        >
          {device ? 'No' : 'Not this one'}
        </button>
      </div>
    </div>
  );
}

export default CallPromptBanner;
