const DOT_DELAYS = ['0s', '0.15s', '0.3s'];

/** Three dots pulsing one after the other while work is in progress. */
export function ProcessingDots() {
  return (
    <span className="lf-orb-dots" aria-hidden="true">
      {DOT_DELAYS.map((delay) => (
        <span key={delay} className="lf-orb-dot" style={{ animationDelay: delay }} />
      ))}
    </span>
  );
}
