// A small figure card: the value large, its label and an optional note under it.
export interface KpiTileProps {
  label: string;
  value: string;
  note?: string;
}

export function KpiTile({ label, value, note }: KpiTileProps) {
  return (
    <div className="min-w-0 rounded-xl border border-white/[0.08] bg-white/[0.03] px-3.5 py-3" data-kpi={label}>
      <div className="truncate text-xl font-bold tabular-nums tracking-tight text-slate-50">{value}</div>
      <div className="mt-0.5 truncate text-xs font-medium text-slate-400">{label}</div>
      {note ? <div className="mt-0.5 truncate text-[11px] text-slate-400">{note}</div> : null}
    </div>
  );
}
