/** How long the widget's snapshot waits for more changes, so a burst sends one. */
export const SNAPSHOT_DELAY_MS = 120;
