// Deadlines of the end-to-end tests: each bound written in the specs is a quiet machine's,
// times ROZEVIZ_TEST_TIME_SCALE (default 4, so a machine four times slower passes). They
// only end a wait that failed; the tests wait for the thing itself.
const value = Number(process.env.ROZEVIZ_TEST_TIME_SCALE);
export const TIME_SCALE = process.env.ROZEVIZ_TEST_TIME_SCALE && Number.isFinite(value) && value > 0 ? value : 4;

/** `ms` on this machine. */
export function scaled(ms: number): number {
  return Math.round(ms * TIME_SCALE);
}
