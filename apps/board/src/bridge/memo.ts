// One remembered answer: simultaneous first callers share one computation,
// and a computation that rejects is forgotten so the next caller tries again.
export interface Memo<T> {
  get(): Promise<T>;
  refresh(): Promise<T>;
  forget(): void;
}

export function memoise<T>(compute: () => Promise<T>): Memo<T> {
  let slot: Promise<T> | null = null;
  const start = (): Promise<T> => {
    const pending = Promise.resolve().then(compute);
    slot = pending;
    pending.catch(() => {
      // A later refresh may own the slot by now; only clear our own.
      if (slot === pending) slot = null;
    });
    return pending;
  };
  return {
    get: () => slot ?? start(),
    refresh: start,
    forget: () => {
      slot = null;
    },
  };
}
