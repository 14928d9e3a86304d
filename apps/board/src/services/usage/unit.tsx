// The operator's usage unit, read from the sequence program's settings.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { readSequenceSettings } from "../sequence/settings";
import { usageUnitFrom, type UsageUnit } from "./units";

export interface UsageUnitValue {
  unit: UsageUnit;
  refresh: () => Promise<void>;
}

const outside: UsageUnitValue = { unit: "cost", refresh: async () => {} };
const UsageUnitContext = createContext<UsageUnitValue>(outside);

export function UsageUnitProvider({ children }: { children?: ReactNode }) {
  const [unit, setUnit] = useState<UsageUnit>("cost");
  // Only the latest read applies, so a slow earlier one cannot undo a newer one.
  const latest = useRef(0);
  const refresh = useCallback(async () => {
    const ticket = ++latest.current;
    const settings = await readSequenceSettings();
    if (ticket === latest.current) setUnit(usageUnitFrom(settings.usageDisplayUnit));
  }, []);
  useEffect(() => {
    void refresh();
    const reads = latest;
    return () => {
      reads.current++;
    };
  }, [refresh]);
  const value = useMemo(() => ({ unit, refresh }), [unit, refresh]);
  return <UsageUnitContext.Provider value={value}>{children}</UsageUnitContext.Provider>;
}

/** Outside a provider: the unit "cost" and a refresh that does nothing. */
export function useUsageUnit(): UsageUnitValue {
  return useContext(UsageUnitContext);
}
