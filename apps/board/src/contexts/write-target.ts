// Where a new record is saved, given the header's selection.
import type { ContextId, GlobalRule, WriteTargetDecision } from "./types";

export const pickContextNotice = "Pick a context in the header to save";
export const refusedGlobalNotice = "Not saved: global documents are added from Personal; use project scope or switch context";
export const reviewQueueHint = "pending in the Personal review queue";

export interface WriteTargetInput {
  multiContext: boolean;
  selected: ContextId;
  personal: ContextId;
  /** The new record's scope; only "global" is special. */
  scope: string;
  globalRule: GlobalRule;
}

export function writeTargetFor({ multiContext, selected, personal, scope, globalRule }: WriteTargetInput): WriteTargetDecision {
  if (!multiContext) return { kind: "unshown" };
  if (selected === null) return { kind: "pick" };
  // Global records belong to the personal context: a shared context either
  // refuses them or sends them to the personal review queue.
  if (scope === "global" && globalRule !== "none" && personal !== null) {
    if (selected === personal) return { kind: "context", contextId: personal };
    if (globalRule === "refuse") return { kind: "refused" };
    return { kind: "context", contextId: personal, note: "review" };
  }
  return { kind: "context", contextId: selected };
}
