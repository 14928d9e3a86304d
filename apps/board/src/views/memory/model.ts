// The memory view's pure rules: read targets, filter pills, figures, texts.
import { inventoryForSelection, type ContextId, type ContextInventory, type InventoryEntry, type WriteTargetDecision } from "../../contexts";
import { pickContextNotice } from "../../contexts/write-target";
import type { ConflictKeep, MemoryFilter, MemoryRecord, MemoryStats, MessagingOutcome, RecallJudge, RememberRequest } from "../../services/memory/client";
import { memoryPageSize } from "../../services/memory/client";

export type Mode = "review" | "all";

export type StatsView =
  | { kind: "per-context"; groups: { target: InventoryEntry; stats: MemoryStats | null }[] }
  | { kind: "one"; stats: MemoryStats | null; personal?: MemoryStats | null };

export type FilterChoice = { kind: "global" } | { kind: "project"; projectId: string } | { kind: "status"; status: string };

const statusOnly = (filter: MemoryFilter): MemoryFilter => (filter.status ? { status: filter.status } : {});

export function isPressed(filter: MemoryFilter, choice: FilterChoice): boolean {
  if (choice.kind === "global") return filter.scope === "global";
  if (choice.kind === "project") return filter.scope === "project" && filter.projectId === choice.projectId;
  return filter.status === choice.status;
}

/** The filter after pressing a pill: scope and project pills keep the status, the status pill keeps the scope. */
export function toggleFilter(filter: MemoryFilter, choice: FilterChoice): MemoryFilter {
  const pressed = isPressed(filter, choice);
  if (choice.kind === "status") {
    const { status: _status, ...scope } = filter;
    return pressed ? scope : { ...scope, status: choice.status };
  }
  if (pressed) return statusOnly(filter);
  const scope: MemoryFilter = choice.kind === "global" ? { scope: "global" } : { scope: "project", projectId: choice.projectId };
  return { ...scope, ...statusOnly(filter) };
}

export const hasFilter = (filter: MemoryFilter): boolean => Boolean(filter.scope || filter.status);

/** A context change drops a project filter; a status filter stays. */
export const withoutProject = (filter: MemoryFilter): MemoryFilter => (filter.scope === "project" ? statusOnly(filter) : filter);

/** The context holding a project: the projects' own map, else the per-context figures that count it. */
export function projectContext(projectId: string | undefined, contextOfProject: ReadonlyMap<string, ContextId>, figures: StatsView | null): ContextId | undefined {
  if (!projectId) return undefined;
  if (contextOfProject.has(projectId)) return contextOfProject.get(projectId);
  if (figures?.kind !== "per-context") return undefined;
  return figures.groups.find((g) => g.stats?.byProject.some((p) => p.projectId === projectId))?.target.store;
}

type Inventory = Pick<ContextInventory, "inventory" | "global" | "fanned">;

export function listTargets(mode: Mode, filter: MemoryFilter, inventory: Inventory, projectContextId: ContextId | undefined): readonly InventoryEntry[] {
  if (mode === "review" || filter.scope === "global") return inventory.global;
  if (filter.scope === "project") return inventoryForSelection(projectContextId, inventory);
  return inventory.inventory;
}

export function searchTargets(filter: MemoryFilter, inventory: Inventory, projectContextId: ContextId | undefined): readonly InventoryEntry[] {
  return filter.scope === "project" ? inventoryForSelection(projectContextId, inventory) : inventory.global;
}

/** The stats total, or the sum over contexts; null when unknown. */
export function figuresTotal(figures: StatsView | null): number | null {
  if (figures === null) return null;
  if (figures.kind === "one") return figures.stats?.total ?? null;
  if (figures.groups.some((g) => g.stats === null)) return null;
  return figures.groups.reduce((sum, g) => sum + (g.stats?.total ?? 0), 0);
}

export function hasFigures(figures: StatsView | null): boolean {
  if (figures === null) return false;
  return figures.kind === "one" ? figures.stats !== null || Boolean(figures.personal) : figures.groups.some((g) => g.stats !== null);
}

export function showsLoadMore(shown: number, total: number | null): boolean {
  if (total !== null) return total > shown;
  return shown > 0 && shown % memoryPageSize === 0;
}

export const showingText = (shown: number, total: number | null): string => (total === null ? `Showing ${shown}` : `Showing ${shown} of ${total}`);

export function emptyListText(mode: Mode, filter: MemoryFilter): string {
  if (mode === "review") return "Nothing awaiting review.";
  return hasFilter(filter) ? "No memories match this filter." : "No memories yet.";
}

export const dayMs = 86_400_000;

export interface JudgeChip {
  label: "Judge" | "Judge stale";
  count: number;
  tone: "dim" | "warn";
  title: string;
}

/** Stale when nothing was rated, the time does not parse, or the last rating is over a day old. */
export function judgeChip(judge: RecallJudge, nowMs: number): JudgeChip {
  const rated = judge.lastRatedAt === null ? Number.NaN : Date.parse(judge.lastRatedAt);
  const stale = Number.isNaN(rated) || nowMs - rated > dayMs;
  return {
    label: stale ? "Judge stale" : "Judge",
    count: judge.ratedRuns24h,
    tone: stale ? "warn" : "dim",
    title: `recall judge: ${judge.runs24h} runs / ${judge.ratedRuns24h} rated in 24h; last rating ${judge.lastRatedAt ?? "never"}`,
  };
}

const tieReasons: Record<string, string> = {
  "low-confidence": "the judge was not confident",
  pinned: "the older memory is pinned",
  dispute: "a dispute is involved",
  unconfirmed: "orlim does not apply this verdict on its own",
  "reason-mismatch": "the judge's reason does not read as a contradiction",
  "cross-family": "the two memories share no tag",
};

export const tieReasonText = (tieReason: string | undefined): string | null => (tieReason ? (tieReasons[tieReason] ?? tieReason) : null);

const keptText: Record<ConflictKeep, string> = { new: "Kept the new memory", old: "Kept the old memory", both: "Kept both memories" };

export function resolvedText(keep: ConflictKeep, messaging: MessagingOutcome): string {
  const tail =
    messaging === "timed-out"
      ? "; its inbox message stays open, messaging timed out"
      : messaging === "failed"
        ? "; its inbox message stays open, messaging failed"
        : "";
  return `${keptText[keep]}${tail}`;
}

/** The value of the first "<prefix>:<value>" tag. */
export function tagValue(tags: readonly string[], prefix: string): string | null {
  const tag = tags.find((t) => t.startsWith(`${prefix}:`));
  return tag === undefined ? null : tag.slice(prefix.length + 1);
}

export const kindOf = (memory: Pick<MemoryRecord, "tags" | "sourceType">): string => tagValue(memory.tags, "kind") ?? memory.sourceType;

export const sourceTypes = ["learning", "review_summary", "task_summary", "plan_chunk", "note", "dispute"] as const;

export interface MemoryDraft {
  content: string;
  sourceType: string;
  scope: "global" | "project";
  projectId: string;
  importance: string;
  tags: string;
  pinned: boolean;
}

export const emptyDraft: MemoryDraft = { content: "", sourceType: "note", scope: "global", projectId: "", importance: "", tags: "", pinned: false };

function importanceOf(text: string): number | null | undefined {
  if (text.trim() === "") return undefined;
  const value = Number(text);
  return Number.isFinite(value) && value >= 0 && value <= 1 ? value : null;
}

/** The first failing check of a new memory, or null. */
export function draftProblem(draft: MemoryDraft, target: WriteTargetDecision): string | null {
  if (target.kind === "pick") return `${pickContextNotice}.`;
  if (draft.content.trim() === "") return "Content is required.";
  if (draft.scope === "project" && draft.projectId === "") return "Pick a project, or switch scope to global.";
  if (importanceOf(draft.importance) === null) return "Importance must be a number between 0 and 1.";
  return null;
}

export function rememberRequest(draft: MemoryDraft): RememberRequest {
  const importance = importanceOf(draft.importance);
  return {
    content: draft.content.trim(),
    sourceType: draft.sourceType,
    scope: draft.scope,
    ...(draft.scope === "project" ? { projectId: draft.projectId } : {}),
    ...(typeof importance === "number" ? { importance } : {}),
    tags: draft.tags.split(","),
    decayExempt: draft.pinned,
  };
}

export function rememberedText(memory: { status: string; origin?: unknown }): string {
  if (memory.origin) return "Memory queued for review in personal knowledge (see Review queue)";
  return memory.status === "pending" ? "Memory saved, pending review (global judge)" : "Memory saved";
}

/** The labels of a context row's project pill: bare names for its own projects, qualified ones for others. */
export function projectLabelsFor(
  projectId: string,
  store: ContextId,
  contextOfProject: ReadonlyMap<string, ContextId>,
  bareNameById: ReadonlyMap<string, string>,
  nameById: ReadonlyMap<string, string>,
): ReadonlyMap<string, string> {
  return contextOfProject.get(projectId) === store ? bareNameById : nameById;
}
