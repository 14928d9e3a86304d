// Work that arrives in bursts, done at most once per drawn frame.

export type FrameScheduler = (run: () => void) => () => void;

// The next animation frame, or a short timer when frames are not drawn (a
// hidden or covered window), whichever comes first. Answers the cancel.
export const nextFrame: FrameScheduler = (run) => {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    if (frame !== undefined) cancelAnimationFrame(frame);
    run();
  };
  const frame = typeof requestAnimationFrame === "function" ? requestAnimationFrame(once) : undefined;
  const timer = setTimeout(once, 100);
  return () => {
    done = true;
    clearTimeout(timer);
    if (frame !== undefined) cancelAnimationFrame(frame);
  };
};

// Collects items and hands them over in one call per frame.
export interface FrameBatch<T> {
  add(item: T): void;
  readonly size: number;
  // Resolves once the items held now have been handed over.
  drained(): Promise<void>;
  cancel(): void;
}

export function frameBatch<T>(flush: (items: T[]) => void, schedule: FrameScheduler = nextFrame): FrameBatch<T> {
  let items: T[] = [];
  let cancelFrame: (() => void) | null = null;
  let waiters: (() => void)[] = [];
  const run = () => {
    cancelFrame = null;
    const taken = items;
    items = [];
    const woken = waiters;
    waiters = [];
    try {
      if (taken.length > 0) flush(taken);
    } finally {
      for (const wake of woken) wake();
    }
  };
  return {
    add(item) {
      items.push(item);
      cancelFrame ??= schedule(run);
    },
    get size() {
      return items.length;
    },
    drained() {
      if (items.length === 0) return Promise.resolve();
      return new Promise((resolve) => waiters.push(resolve));
    },
    cancel() {
      cancelFrame?.();
      cancelFrame = null;
      items = [];
      const woken = waiters;
      waiters = [];
      for (const wake of woken) wake();
    },
  };
}
