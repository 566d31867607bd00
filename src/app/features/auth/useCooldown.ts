import { useEffect, useState } from 'react';

/** Whole seconds left before a code may be sent again, counting down once a second. */
export function useCooldown(initial: number): [number, (seconds: number) => void] {
  const [seconds, setSeconds] = useState(initial);
  const running = seconds > 0;
  useEffect(() => {
    if (!running) return undefined;
    const timer = window.setInterval(() => setSeconds((s) => Math.max(0, s - 1)), 1000);
    return () => window.clearInterval(timer);
  }, [running]);
  return [seconds, setSeconds];
}
