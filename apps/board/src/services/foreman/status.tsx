// The app-wide foreman status: the latest check, polled fast while something
// is changing and slowly otherwise.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { foremanCheck } from "./client";
import { maintenanceLease, maintenanceOf, type ForemanStatus } from "./report";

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
  const [status, setStatus] = useState<ForemanStatus>({ kind: "loading" });
  const [actionInFlight, setActionInFlight] = useState(false);
  const statusRef = useRef(status);
  const inFlight = useRef<Promise<void> | null>(null);
  const mounted = useRef(true);

  // One check at a time: a second caller shares the running one.
  const runCheck = useCallback((): Promise<void> => {
    if (inFlight.current) return inFlight.current;
    const pending = (async () => {
      const answer = await foremanCheck();
      if (!mounted.current) return;
      const next: ForemanStatus = answer.ok ? { kind: "ready", report: answer.value } : { kind: "error", message: answer.error.message };
      statusRef.current = next;
      setStatus(next);
    })().finally(() => {
      inFlight.current = null;
    });
    inFlight.current = pending;
    return pending;
  }, []);

  const refresh = useCallback(async () => {
    if (inFlight.current) return;
    await runCheck();
  }, [runCheck]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The poll loop. Each change of the flag replaces the loop; the replaced one
  // stops at its next step, so a check still running when the flag changes
  // does not leave a second loop behind (the new loop waits for that check).
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = async () => {
      await runCheck();
      if (!live) return;
      timer = setTimeout(() => void tick(), foremanPollDelay(statusRef.current, actionInFlight));
    };
    void tick();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [actionInFlight, runCheck]);

  const value = useMemo(() => ({ status, refresh, setActionInFlight }), [status, refresh]);
  return <ForemanStatusContext.Provider value={value}>{children}</ForemanStatusContext.Provider>;
}

export function useForemanStatus(): ForemanStatusValue {
  const value = useContext(ForemanStatusContext);
  if (!value) throw new Error("useForemanStatus must be used within a ForemanStatusProvider");
  return value;
}
