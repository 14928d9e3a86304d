import { useEffect } from "react";
import { ok } from "../../bridge/result";
import { deputyLedger, deputyStatus } from "../../services/deputy/client";
import { useMessaging } from "../../services/messaging/provider";
import { useRead } from "../../utils/reads";
import { DEPUTY_ACTIVITY_COALESCE_MS, DEPUTY_POLL_MS, type DeputyData } from "./model";

export interface DeputyDataReads {
  status: typeof deputyStatus;
  ledger: typeof deputyLedger;
}

const defaultReads: DeputyDataReads = { status: deputyStatus, ledger: deputyLedger };

type Loaded = Extract<DeputyData, { kind: "ready" }> | { kind: "none" };

/** The deputy's status and ledger, polled and read again on messaging activity. */
export function useDeputyData(reads: DeputyDataReads = defaultReads): { data: DeputyData; slow: string | null; reload: () => Promise<void> } {
  const read = useRead<Loaded>(
    async ({ previous }) => {
      const status = await reads.status();
      if (!status.ok) return status;
      if (status.value === null) return ok<Loaded>({ kind: "none" });
      const readAtMs = Date.now();
      const instanceId = status.value.instance.id;
      const ledger = await reads.ledger(instanceId);
      if (ledger.ok) return ok<Loaded>({ kind: "ready", status: status.value, ledger: ledger.value.entries, ledgerError: null, refreshError: null, readAtMs });
      // A failed ledger keeps the entries shown before for the same instance, under its error.
      const kept = previous?.kind === "ready" && previous.status.instance.id === instanceId ? previous.ledger : [];
      return ok<Loaded>({ kind: "ready", status: status.value, ledger: kept, ledgerError: ledger.error.message, refreshError: null, readAtMs });
    },
  );
  const { state, refresh, soon } = read;

  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState !== "hidden") void refresh();
    }, DEPUTY_POLL_MS);
    const onVisible = () => {
      if (document.visibilityState === "visible") void refresh();
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [refresh]);

  const { subscribeActivity } = useMessaging();
  useEffect(() => subscribeActivity(() => soon(DEPUTY_ACTIVITY_COALESCE_MS)), [subscribeActivity, soon]);

  let data: DeputyData;
  if (state.kind === "ready") data = { ...state.value, refreshError: state.refreshError };
  else if (state.kind === "loading") data = state;
  else data = { kind: "error", message: state.message };
  return { data, slow: read.slow, reload: refresh };
}
