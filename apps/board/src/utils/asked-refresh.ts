// Loads the operator asks for, on top of a `useRead` refresh: "Refresh", a
// changed filter, page or context, a finished action. They keep the shown data
// and mark the view busy until a read started after them has landed; ticks and
// stream events call `refresh` itself and mark nothing.
import { useCallback, useEffect, useRef, useState } from "react";

export interface AskedRefresh {
  /** An asked load: busy until its read lands. */
  load: () => Promise<void>;
  /** A load is asked and has not landed yet. */
  busy: boolean;
  /** The same, read at the moment (inside a read, to tell an asked load from a tick). */
  asking: () => boolean;
}

/**
 * `query` names what the read is for; each change asks a load. While `enabled`
 * is false a change asks nothing: the read that starts when it turns true reads
 * the query of that moment.
 */
export function useAskedRefresh(refresh: () => Promise<void>, query: string, enabled: boolean): AskedRefresh {
  const asked = useRef(0);
  const [busy, setBusy] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async () => {
    asked.current += 1;
    setBusy(true);
    await refresh();
    asked.current -= 1;
    if (mounted.current) setBusy(asked.current > 0);
  }, [refresh]);

  const seen = useRef({ query, enabled });
  useEffect(() => {
    const before = seen.current;
    seen.current = { query, enabled };
    // Turning enabled starts the primitive's own read, of the query as it is then.
    if (enabled && before.enabled && before.query !== query) void load();
  }, [query, enabled, load]);

  const asking = useCallback(() => asked.current > 0, []);
  return { load, busy, asking };
}
