// Code fetched on demand is asked for once, however many callers want it; a failed fetch
// (the network, a chunk gone after an update) is asked for again at the next use instead
// of failing for the rest of the page's life.
export function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    if (!pending) {
      const attempt = load();
      pending = attempt;
      attempt.catch(() => {
        if (pending === attempt) pending = null;
      });
    }
    return pending;
  };
}
