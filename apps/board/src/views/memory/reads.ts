// The view's reads: the figures of every context it shows.
import type { ContextId, ContextInventory } from "../../contexts";
import { memoryStats } from "../../services/memory/client";
import type { StatsView } from "./model";

export const runIn = (contextId: ContextId) => (contextId === null ? undefined : { contextId });

/** Per context when fanned out; else the read context's figures and, when global memories live elsewhere, those too. */
export async function readFigures(inventory: Pick<ContextInventory, "inventory" | "global" | "fanned">): Promise<StatsView> {
  if (inventory.fanned) {
    const answers = await Promise.all(inventory.inventory.map((target) => memoryStats(runIn(target.contextId))));
    return { kind: "per-context", groups: inventory.inventory.map((target, i) => ({ target, stats: answers[i]?.ok ? answers[i].value : null })) };
  }
  const scoped = inventory.inventory[0]?.contextId ?? null;
  const globalStore = inventory.global[0]?.store ?? null;
  const [stats, personal] = await Promise.all([memoryStats(runIn(scoped)), globalStore !== scoped ? memoryStats(runIn(globalStore)) : null]);
  const one: StatsView = { kind: "one", stats: stats.ok ? stats.value : null };
  return personal === null ? one : { ...one, personal: personal.ok ? personal.value : null };
}
