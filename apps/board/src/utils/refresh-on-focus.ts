import { useEffect, useLayoutEffect, useRef } from "react";

/**
 * Calls `callback` when the window regains focus or the document becomes
 * visible, at most once per `minIntervalMs`. The start counts as a run, so
 * the first focus right after mount does nothing.
 */
export function useRefreshOnFocus(callback: () => void, minIntervalMs: number): void {
  const callbackRef = useRef(callback);
  useLayoutEffect(() => {
    callbackRef.current = callback;
  });

  useEffect(() => {
    let lastRun = Date.now();
    const onWake = () => {
      if (document.visibilityState === "hidden") return;
      const now = Date.now();
      if (now - lastRun < minIntervalMs) return;
      lastRun = now;
      callbackRef.current();
    };
    document.addEventListener("visibilitychange", onWake);
    window.addEventListener("focus", onWake);
    return () => {
      document.removeEventListener("visibilitychange", onWake);
      window.removeEventListener("focus", onWake);
    };
  }, [minIntervalMs]);
}
