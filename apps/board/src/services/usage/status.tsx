// The app-wide usage status: the latest good snapshots, the usage settings and
// the dispatch admission policy.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { isObject } from "../../bridge/guards";
import type { Result } from "../../bridge/result";
import { createReadStore, useReadStore, type ReadState } from "../../utils/reads";
import { settingsGet } from "../settings/client";
import { defaultUsageConfig, readUsageConfig, usageGet, type UsageConfig } from "./client";
import { usagePolicies, type UsagePolicy, type UsageSnapshot } from "./meters";

/** `refreshError`: the last snapshot read failed; the snapshots are the last good ones. */
export type UsageStatus =
  | { kind: "loading" }
  | { kind: "ready"; snapshots: UsageSnapshot[]; refreshError?: string | null }
  | { kind: "error"; message: string };

export interface UsageStatusValue {
  status: UsageStatus;
  /** The snapshot read out has not answered for a while, in words; else null. */
  slow: string | null;
  config: UsageConfig;
  warnPct: number;
  policy: UsagePolicy;
  threshold: number;
  refresh: () => Promise<void>;
}

export interface UsageReads {
  getUsage: () => Promise<Result<UsageSnapshot[]>>;
  getConfig: () => Promise<Result<UsageConfig>>;
  getDispatchSettings: () => Promise<Result<unknown>>;
}

const defaultReads: UsageReads = {
  getUsage: usageGet,
  getConfig: readUsageConfig,
  getDispatchSettings: () => settingsGet("dispatch"),
};

const longestTimerDelayMs = 2 ** 31 - 1;

const UsageStatusContext = createContext<UsageStatusValue | null>(null);

export function UsageStatusProvider({ children, reads = defaultReads }: { children?: ReactNode; reads?: UsageReads }) {
  const [config, setConfig] = useState<UsageConfig>(defaultUsageConfig);
  const [policy, setPolicy] = useState<UsagePolicy>("paid");
  const [threshold, setThreshold] = useState(0.85);
  const readsRef = useRef(reads);
  readsRef.current = reads;
  const mounted = useRef(true);

  // One refresh at a time; one asked during another (a tick, "Poll now") runs once after it.
  // The snapshots are the read; the settings read beside them replace what they may.
  const [store] = useState(() =>
    createReadStore(async () => {
      const r = readsRef.current;
      const [usage, nextConfig, dispatch] = await Promise.all([r.getUsage(), r.getConfig(), r.getDispatchSettings()]);
      if (mounted.current) {
        if (nextConfig.ok) setConfig(nextConfig.value);
        if (dispatch.ok && isObject(dispatch.value)) {
          const { usageGatePolicy, meterThreshold } = dispatch.value;
          if (usagePolicies.includes(usageGatePolicy as UsagePolicy)) setPolicy(usageGatePolicy as UsagePolicy);
          if (typeof meterThreshold === "number" && meterThreshold >= 0 && meterThreshold <= 1) setThreshold(meterThreshold);
        }
      }
      return usage;
    }),
  );
  // Mounting reads at once (the start), as does a new interval.
  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);
  const intervalSeen = useRef<number | null>(null);
  const { state, slow } = useReadStore(store);
  const status = useMemo(() => usageStatusOf(state), [state]);
  const readAgain = store.refresh;

  const refresh = useCallback(async () => {
    // Nothing runs while the page is hidden; becoming visible refreshes.
    if (document.visibilityState === "hidden") return;
    await readAgain();
  }, [readAgain]);

  useEffect(() => {
    mounted.current = true;
    void readsRef.current.getConfig().then((answer) => {
      if (mounted.current && answer.ok) setConfig(answer.value);
    });
    return () => {
      mounted.current = false;
    };
  }, []);

  // A non-positive interval from the settings would run the program without pause, and so would
  // one past the longest delay a timer holds (it fires at once, then every millisecond).
  const intervalMs = config.refreshIntervalMs > 0 && config.refreshIntervalMs <= longestTimerDelayMs ? config.refreshIntervalMs : defaultUsageConfig.refreshIntervalMs;
  useEffect(() => {
    if (intervalSeen.current !== null && intervalSeen.current !== intervalMs) void refresh();
    intervalSeen.current = intervalMs;
    const timer = setInterval(() => void refresh(), intervalMs);
    const onVisible = () => {
      if (document.visibilityState === "visible") void refresh();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [intervalMs, refresh]);

  const value = useMemo(
    () => ({ status, slow, config, warnPct: config.warnAtUtilizationPct, policy, threshold, refresh }),
    [status, slow, config, policy, threshold, refresh],
  );
  return <UsageStatusContext.Provider value={value}>{children}</UsageStatusContext.Provider>;
}

/** A failed read after a good one keeps its snapshots, with the failure beside them. */
function usageStatusOf(read: ReadState<UsageSnapshot[]>): UsageStatus {
  if (read.kind === "loading") return read;
  if (read.kind === "ready") return { kind: "ready", snapshots: read.value, refreshError: read.refreshError };
  return { kind: "error", message: read.message };
}

export function useUsageStatus(): UsageStatusValue {
  const value = useContext(UsageStatusContext);
  if (!value) throw new Error("useUsageStatus must be used within a UsageStatusProvider");
  return value;
}
