// The app-wide foreman status: the latest good check, polled fast while
// something is changing and slowly otherwise.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { createReadStore, useReadStore, type ReadOptions, type ReadState } from "../../utils/reads";
import { foremanCheck } from "./client";
import { maintenanceLease, maintenanceOf, type ForemanReport, type ForemanStatus } from "./report";

export interface ForemanStatusValue {
  status: ForemanStatus;
  /** The check out has not answered for a while, in words; else null. */
  slow: string | null;
  refresh: () => Promise<void>;
  setActionInFlight: (inFlight: boolean) => void;
}

export const fastPollMs = 1000;
export const slowPollMs = 15_000;

/** The wait before the next check, from the status just stored; a failed check counts as not ready. */
export function foremanPollDelay(status: ForemanStatus, actionInFlight: boolean, now: number = Date.now()): number {
  if (actionInFlight) return fastPollMs;
  if (status.kind !== "ready" || (status.refreshError ?? null) !== null) return slowPollMs;
  const { report } = status;
  if (maintenanceLease(maintenanceOf(report), now).kind === "reconciling") return fastPollMs;
  if (Object.values(report.services).some((s) => s.state === "starting")) return fastPollMs;
  return slowPollMs;
}

const ForemanStatusContext = createContext<ForemanStatusValue | null>(null);

// The header shows the status whenever the window is seen again, so the poll runs until unmount, hidden or not.
const readOptions = (actionInFlight: boolean): ReadOptions<ForemanReport, unknown, never> => ({
  pollMs: (_, state) => foremanPollDelay(foremanStatusOf(state), actionInFlight),
  pollWhileHidden: true,
});

export function ForemanStatusProvider({ children }: { children?: ReactNode }) {
  const [actionInFlight, setActionInFlight] = useState(false);
  // One check at a time; a refresh asked during one runs one more after it, so
  // a refresh after an action always answers with a report from after it.
  const [store] = useState(() => createReadStore<ForemanReport>(() => foremanCheck(), readOptions(false)));
  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);

  // A change of the flag checks at once; the check's answer sets the next delay.
  const flagSeen = useRef(actionInFlight);
  useEffect(() => {
    store.configure(() => foremanCheck(), readOptions(actionInFlight));
    if (flagSeen.current === actionInFlight) return;
    flagSeen.current = actionInFlight;
    void store.refresh();
  }, [store, actionInFlight]);

  const { state, refresh, slow } = useReadStore(store);
  const status = useMemo(() => foremanStatusOf(state), [state]);
  const value = useMemo(() => ({ status, slow, refresh, setActionInFlight }), [status, slow, refresh]);
  return <ForemanStatusContext.Provider value={value}>{children}</ForemanStatusContext.Provider>;
}

/** The read as the foreman status: a failed check after a good one keeps its report, with the failure beside it. */
function foremanStatusOf(read: ReadState<ForemanReport>): ForemanStatus {
  if (read.kind === "loading") return read;
  if (read.kind === "ready") return { kind: "ready", report: read.value, refreshError: read.refreshError };
  return { kind: "error", message: read.message };
}

export function useForemanStatus(): ForemanStatusValue {
  const value = useContext(ForemanStatusContext);
  if (!value) throw new Error("useForemanStatus must be used within a ForemanStatusProvider");
  return value;
}
