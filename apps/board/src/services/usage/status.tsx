// The app-wide usage status: the latest snapshots, the usage settings and the
// dispatch admission policy.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { isObject } from "../../bridge/guards";
import type { Result } from "../../bridge/result";
import { settingsGet } from "../settings/client";
import { defaultUsageConfig, readUsageConfig, usageGet, type UsageConfig } from "./client";
import { usagePolicies, type UsagePolicy, type UsageSnapshot } from "./meters";

export type UsageStatus = { kind: "loading" } | { kind: "ready"; snapshots: UsageSnapshot[] } | { kind: "error"; message: string };

export interface UsageStatusValue {
  status: UsageStatus;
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

const UsageStatusContext = createContext<UsageStatusValue | null>(null);

export function UsageStatusProvider({ children, reads = defaultReads }: { children?: ReactNode; reads?: UsageReads }) {
  const [status, setStatus] = useState<UsageStatus>({ kind: "loading" });
  const [config, setConfig] = useState<UsageConfig>(defaultUsageConfig);
  const [policy, setPolicy] = useState<UsagePolicy>("paid");
  const [threshold, setThreshold] = useState(0.85);
  const readsRef = useRef(reads);
  readsRef.current = reads;
  const running = useRef(false);
  const mounted = useRef(true);

  const refresh = useCallback(async () => {
    // Dropped, not queued: the next tick or visibility change tries again.
    if (running.current || document.visibilityState === "hidden") return;
    running.current = true;
    try {
      const r = readsRef.current;
      const [usage, nextConfig, dispatch] = await Promise.all([r.getUsage(), r.getConfig(), r.getDispatchSettings()]);
      if (!mounted.current) return;
      if (nextConfig.ok) setConfig(nextConfig.value);
      if (dispatch.ok && isObject(dispatch.value)) {
        const { usageGatePolicy, meterThreshold } = dispatch.value;
        if (usagePolicies.includes(usageGatePolicy as UsagePolicy)) setPolicy(usageGatePolicy as UsagePolicy);
        if (typeof meterThreshold === "number" && meterThreshold >= 0 && meterThreshold <= 1) setThreshold(meterThreshold);
      }
      setStatus(usage.ok ? { kind: "ready", snapshots: usage.value } : { kind: "error", message: usage.error.message });
    } finally {
      running.current = false;
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void readsRef.current.getConfig().then((answer) => {
      if (mounted.current && answer.ok) setConfig(answer.value);
    });
    return () => {
      mounted.current = false;
    };
  }, []);

  // A non-positive interval from the settings would run the program without pause.
  const intervalMs = config.refreshIntervalMs > 0 ? config.refreshIntervalMs : defaultUsageConfig.refreshIntervalMs;
  useEffect(() => {
    void refresh();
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
    () => ({ status, config, warnPct: config.warnAtUtilizationPct, policy, threshold, refresh }),
    [status, config, policy, threshold, refresh],
  );
  return <UsageStatusContext.Provider value={value}>{children}</UsageStatusContext.Provider>;
}

export function useUsageStatus(): UsageStatusValue {
  const value = useContext(UsageStatusContext);
  if (!value) throw new Error("useUsageStatus must be used within a UsageStatusProvider");
  return value;
}
