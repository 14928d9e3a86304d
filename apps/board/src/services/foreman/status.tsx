// The app-wide foreman status: the latest good check, polled fast while
// something is changing and slowly otherwise.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { nextReadState, useReadLoop, type ReadState } from "../../utils/reads";
import { foremanCheck } from "./client";
import { maintenanceLease, maintenanceOf, type ForemanReport, type ForemanStatus } from "./report";

export interface ForemanStatusValue {
  status: ForemanStatus;
  refresh: () => Promise<void>;
  setActionInFlight: (inFlight: boolean) => void;
}

export const fastPollMs = 1000;
export const slowPollMs = 15_000;

/** The wait before the next check, from the status just stored. */
export function foremanPollDelay(status: ForemanStatus, actionInFlight: boolean, now: number = Date.now()): number {
  if (actionInFlight) return fastPollMs;
  if (status.kind !== "ready") return slowPollMs;
  const { report } = status;
  if (maintenanceLease(maintenanceOf(report), now).kind === "reconciling") return fastPollMs;
  if (Object.values(report.services).some((s) => s.state === "starting")) return fastPollMs;
  return slowPollMs;
}

const ForemanStatusContext = createContext<ForemanStatusValue | null>(null);

export function ForemanStatusProvider({ children }: { children?: ReactNode }) {
  const [read, setRead] = useState<ReadState<ForemanReport>>({ kind: "loading" });
  const [actionInFlight, setActionInFlight] = useState(false);
  const readRef = useRef(read);

  // One check at a time; a refresh asked during one runs one more after it, so
  // a refresh after an action always answers with a report from after it.
  const { refresh } = useReadLoop(foremanCheck, (answer) => {
    const next = nextReadState(readRef.current, answer);
    readRef.current = next;
    setRead(next);
  });

  // The poll loop. Each change of the flag replaces the loop; the replaced one
  // stops at its next step, so a check still running when the flag changes
  // does not leave a second loop behind.
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = async () => {
      await refresh();
      if (!live) return;
      timer = setTimeout(() => void tick(), foremanPollDelay(foremanStatusOf(readRef.current), actionInFlight));
    };
    void tick();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [actionInFlight, refresh]);

  const status = useMemo(() => foremanStatusOf(read), [read]);
  const value = useMemo(() => ({ status, refresh, setActionInFlight }), [status, refresh]);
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
