// One level meter per source of the running capture, so that with both sides of the call
// the dispatcher sees that each is heard. The bars are written by the shared meter module
// (about thirty reports a second), never through React state.
import { useEffect, useRef } from 'react';
import { METER_BAR_COUNT, registerSourceMeter } from '../../core/audio/meters';
import { sourceKind } from '../../core/audio/sources';
import { useCaptureStore } from '../stores/captureStore';
import './capture.css';

const LABELS: Record<string, string> = { mic: 'Microphone', system: 'System Audio' };

export function meterSourcesFor(value: string): string[] {
  const kind = sourceKind(value);
  if (kind === 'both') return ['mic', 'system'];
  if (kind === 'system') return ['system'];
  if (kind === 'mic') return ['mic'];
  return [];
}

function SourceMeter({ source }: { source: string }) {
  const barsRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const bars = Array.from(barsRef.current?.children ?? []) as HTMLElement[];
    return registerSourceMeter(source, bars);
  }, [source]);
  const label = LABELS[source] ?? 'System Audio';
  return (
    <div className="flex items-center gap-3" data-testid={`source-meter-${source}`}>
      <span className="w-24 shrink-0 text-xs text-slate-400">{label}</span>
      <div ref={barsRef} className="lf-meter-bars flex h-5 min-w-0 flex-1 gap-[2px]" role="img" aria-label={`${label} level`}>
        {Array.from({ length: METER_BAR_COUNT }, (_, i) => (
          <span key={i} className="lf-meter-bar flex-1 rounded-sm bg-emerald-400/70" />
        ))}
      </div>
    </div>
  );
}

export function SourceMeters() {
  const capturing = useCaptureStore((s) => s.isCapturing);
  const selected = useCaptureStore((s) => s.selectedDeviceId);
  if (!capturing) return null;
  const sources = meterSourcesFor(selected);
  if (sources.length === 0) return null;
  return (
    <div className="space-y-1.5" data-testid="source-meters">
      {sources.map((source) => (
        <SourceMeter key={source} source={source} />
      ))}
    </div>
  );
}
