import { useEffect, useRef } from "react";
import { bootstrapCommands } from "./native";
import { localGrantStore, revokeRecordedGrant, type GrantStore } from "./sudo-grant";

/**
 * Set-up is over once the main shell shows: a sudo grant still recorded then
 * (the board stopped before removing it, or the removal failed) is removed.
 */
export function useLeftoverSudoGrant(
  setupOver: boolean,
  store: GrantStore = localGrantStore(),
  revoke: (distro: string) => Promise<unknown> = bootstrapCommands.revokeSudo,
) {
  const tried = useRef(false);
  useEffect(() => {
    if (!setupOver || tried.current) return;
    tried.current = true;
    void revokeRecordedGrant(store, revoke);
  }, [setupOver, store, revoke]);
}
