import { useCallback, useEffect, useRef, useState } from "react";
import { deputyLedger, deputyStatus } from "../../services/deputy/client";
import { useMessaging } from "../../services/messaging/provider";
import { useCoalescedRefresh } from "../../utils/coalesced-refresh";
import { DEPUTY_ACTIVITY_COALESCE_MS, DEPUTY_POLL_MS, type DeputyData } from "./model";

export interface DeputyDataReads {
  status: typeof deputyStatus;
  ledger: typeof deputyLedger;
}

const defaultReads: DeputyDataReads = { status: deputyStatus, ledger: deputyLedger };

/** The deputy's status and ledger; only the newest load lands, also across leaving the view. */
export function useDeputyData(reads: DeputyDataReads = defaultReads): { data: DeputyData; reload: () => Promise<void> } {
  const [data, setData] = useState<DeputyData>({ kind: "loading" });
  const generation = useRef(0);
  const shown = useRef<DeputyData>(data);
  const readsRef = useRef(reads);
  readsRef.current = reads;

  const land = (next: DeputyData) => {
    shown.current = next;
    setData(next);
  };

  const reload = useCallback(async () => {
    const mine = ++generation.current;
    const status = await readsRef.current.status();
    if (mine !== generation.current) return;
    if (!status.ok) return land({ kind: "error", message: status.error.message });
    if (status.value === null) return land({ kind: "none" });
    const readAtMs = Date.now();
    const instanceId = status.value.instance.id;
    const ledger = await readsRef.current.ledger(instanceId);
    if (mine !== generation.current) return;
    if (ledger.ok) return land({ kind: "ready", status: status.value, ledger: ledger.value.entries, ledgerError: null, readAtMs });
    const before = shown.current;
    const kept = before.kind === "ready" && before.status.instance.id === instanceId ? before.ledger : [];
    land({ kind: "ready", status: status.value, ledger: kept, ledgerError: ledger.error.message, readAtMs });
  }, []);

  useEffect(() => {
    void reload();
    const timer = setInterval(() => {
      if (document.visibilityState !== "hidden") void reload();
    }, DEPUTY_POLL_MS);
    const onVisible = () => {
      if (document.visibilityState === "visible") void reload();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
      // Drops any load still in flight (a counter, not an element).
      // eslint-disable-next-line react-hooks/exhaustive-deps
      generation.current++;
    };
  }, [reload]);

  const { subscribeActivity } = useMessaging();
  const coalesced = useCoalescedRefresh(reload, DEPUTY_ACTIVITY_COALESCE_MS);
  useEffect(() => subscribeActivity(coalesced), [subscribeActivity, coalesced]);

  return { data, reload };
}
