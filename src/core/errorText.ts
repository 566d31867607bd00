/** An Error's own message, or null when it has none to show. */
export function messageOf(err: unknown): string | null {
  return err instanceof Error && err.message ? err.message : null;
}

/** A failure as one line of text: an Error's message, or the value itself as text. */
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}
