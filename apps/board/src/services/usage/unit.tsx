// The operator's usage unit, read from the sequence program's settings.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { ok } from "../../bridge/result";
import { createReadStore, useReadStore } from "../../utils/reads";
import { readSequenceSettings } from "../sequence/settings";
import { usageUnitFrom, type UsageUnit } from "./units";

export interface UsageUnitValue {
  unit: UsageUnit;
  refresh: () => Promise<void>;
}

const outside: UsageUnitValue = { unit: "cost", refresh: async () => {} };
const UsageUnitContext = createContext<UsageUnitValue>(outside);

export function UsageUnitProvider({ children }: { children?: ReactNode }) {
  // One read at a time; a refresh asked during one (after a save) runs once after it.
  const [store] = useState(() => createReadStore(async () => ok(usageUnitFrom((await readSequenceSettings()).usageDisplayUnit))));
  useEffect(() => {
    store.start();
    return () => store.stop();
  }, [store]);
  const unit: UsageUnit = useReadStore(store).last ?? "cost";
  const { refresh } = store;
  const value = useMemo(() => ({ unit, refresh }), [unit, refresh]);
  return <UsageUnitContext.Provider value={value}>{children}</UsageUnitContext.Provider>;
}

/** Outside a provider: the unit "cost" and a refresh that does nothing. */
export function useUsageUnit(): UsageUnitValue {
  return useContext(UsageUnitContext);
}
