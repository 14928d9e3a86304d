import { useCallback, useEffect, useLayoutEffect, useRef } from "react";

export interface CoalescedRefresh {
  trigger: () => void;
  dispose: () => void;
}

function isThenable(value: unknown): value is PromiseLike<unknown> {
  return typeof value === "object" && value !== null && typeof (value as { then?: unknown }).then === "function";
}

/**
 * One refresh at a time, bursts merged: a trigger (re)starts the delay; a
 * trigger during a run owes exactly one more run, which waits for the delay
 * again once the run ends. The callback and delay are read when used, so the
 * latest ones always apply.
 */
export function createCoalescedRefresh(
  getCallback: () => () => unknown,
  getDelayMs: () => number,
): CoalescedRefresh {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let inFlight = false;
  let owed = false;
  let disposed = false;

  const trigger = () => {
    if (disposed) return;
    if (inFlight) {
      owed = true;
      return;
    }
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(run, getDelayMs());
  };

  const finish = () => {
    inFlight = false;
    if (disposed || !owed) return;
    owed = false;
    trigger();
  };

  const run = () => {
    timer = null;
    inFlight = true;
    let result: unknown;
    try {
      result = getCallback()();
    } catch (error) {
      console.error("[board] coalesced refresh callback threw", error);
      finish();
      return;
    }
    if (!isThenable(result)) {
      finish();
      return;
    }
    Promise.resolve(result).then(
      () => finish(),
      (reason: unknown) => {
        console.error("[board] coalesced refresh callback rejected", reason);
        finish();
      },
    );
  };

  const dispose = () => {
    disposed = true;
    owed = false;
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  return { trigger, dispose };
}

/** A stable trigger that runs `callback` coalesced over `delayMs`; triggers after unmount do nothing. */
export function useCoalescedRefresh(callback: () => unknown, delayMs: number): () => void {
  const callbackRef = useRef(callback);
  const delayRef = useRef(delayMs);
  useLayoutEffect(() => {
    callbackRef.current = callback;
    delayRef.current = delayMs;
  });

  const refresh = useRef<CoalescedRefresh | null>(null);
  useEffect(() => {
    const coalesced = createCoalescedRefresh(
      () => callbackRef.current,
      () => delayRef.current,
    );
    refresh.current = coalesced;
    return () => {
      coalesced.dispose();
      if (refresh.current === coalesced) refresh.current = null;
    };
  }, []);

  return useCallback(() => refresh.current?.trigger(), []);
}
