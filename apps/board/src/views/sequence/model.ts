// Pure rules of the runs console and run detail: sorting, filters, bulk
// checks and outcomes, which actions a run offers, and when it is polled.
import { groupByContext, type NameOf } from "../../contexts/fan-out";
import type { ContextId, ContextInventory } from "../../contexts/types";
import type { ArchiveResult, UnarchiveResult } from "../../services/sequence/client";
import { isRunActive, runStatuses, terminalRunStatuses, type RunPage, type RunStatus, type SequenceRun, type StepRun } from "../../services/sequence/records";
import { ok, type Result } from "../../bridge/result";
import { shareUnchanged } from "../../utils/share-unchanged";

export interface RunViewFilter {
  statuses: RunStatus[];
  projects: (string | null)[];
  archived: null | "exclude" | "only";
}

export const emptyRunFilter: RunViewFilter = { statuses: [], projects: [], archived: null };

export const hasRunFilter = (f: RunViewFilter): boolean => f.statuses.length > 0 || f.projects.length > 0 || f.archived !== null;

export type RunSortKey = "sequence" | "project" | "context" | "status" | "currentStep" | "usage" | "started" | "updated" | "waiting" | "finished";
export type SortDir = "asc" | "desc";
export interface RunSort {
  key: RunSortKey;
  dir: SortDir;
}

export const RUN_SORT_DIRECTIONS: Readonly<Record<RunSortKey, SortDir>> = {
  sequence: "asc",
  project: "asc",
  context: "asc",
  status: "asc",
  currentStep: "asc",
  usage: "desc",
  started: "desc",
  updated: "desc",
  waiting: "asc",
  finished: "desc",
};

export const initialRunSort: RunSort = { key: "started", dir: "desc" };

export function nextRunSort(current: RunSort, key: RunSortKey): RunSort {
  if (current.key === key) return { key, dir: current.dir === "asc" ? "desc" : "asc" };
  return { key, dir: RUN_SORT_DIRECTIONS[key] };
}

type SortValue = string | number | null;

/** What the sort keys read that is not on the run itself. */
export interface RunSortLookups {
  projectLabel: (projectId: string) => string;
  contextName: (contextId: string | null) => string;
  usageValue: (run: SequenceRun) => number | null;
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

/** "v3", or "v?" for a run whose version is absent or not a number. */
export const runVersionText = (run: SequenceRun): string => `v${typeof run.sequenceVersion === "number" ? run.sequenceVersion : "?"}`;

export function runSortValue(run: SequenceRun, key: RunSortKey, lookups: RunSortLookups): SortValue {
  switch (key) {
    case "sequence":
      return text(run.sequenceName);
    case "project": {
      const id = text(run.projectId);
      return id === null ? null : lookups.projectLabel(id);
    }
    case "context":
      return lookups.contextName(text(run.contextId));
    case "status":
      return run.status;
    case "currentStep":
      return text(run.currentStep);
    case "usage":
      return lookups.usageValue(run);
    case "started":
      return text(run.startedAt) ?? text(run.createdAt);
    case "updated":
      return text(run.updatedAt);
    case "waiting":
      return run.status === "paused" ? text(run.updatedAt) : null;
    case "finished":
      return text(run.finishedAt);
  }
}

const collator = new Intl.Collator();

function compareValues(a: SortValue, b: SortValue): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return collator.compare(String(a), String(b));
}

/** A stable sort; nulls go last whichever the direction. */
export function sortRuns(runs: readonly SequenceRun[], sort: RunSort, lookups: RunSortLookups): SequenceRun[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  const keyed = runs.map((run, index) => ({ run, index, value: runSortValue(run, sort.key, lookups) }));
  keyed.sort((x, y) => {
    if (x.value === null || y.value === null) {
      if (x.value === y.value) return x.index - y.index;
      return x.value === null ? 1 : -1;
    }
    return sign * compareValues(x.value, y.value) || x.index - y.index;
  });
  return keyed.map((k) => k.run);
}

export function toggleStatus(filter: RunViewFilter, status: RunStatus): RunViewFilter {
  const has = filter.statuses.includes(status);
  const statuses = runStatuses.filter((s) => (s === status ? !has : filter.statuses.includes(s)));
  return { ...filter, statuses };
}

export function toggleProject(filter: RunViewFilter, project: string | null): RunViewFilter {
  const projects = filter.projects.includes(project) ? filter.projects.filter((p) => p !== project) : [...filter.projects, project];
  return { ...filter, projects };
}

export function toggleArchived(filter: RunViewFilter, archived: "exclude" | "only"): RunViewFilter {
  return { ...filter, archived: filter.archived === archived ? null : archived };
}

export interface ProjectOption {
  value: string | null;
  label: string;
}

/** The project chips: known projects of the facets and the filter, by label, then "no project" when any run lacks one. */
export function projectFacetOptions(
  facets: readonly { projectId: string | null }[],
  filter: RunViewFilter,
  projects: readonly { id: string; name: string }[],
): ProjectOption[] {
  const ids = new Set<string>();
  let none = false;
  for (const id of [...facets.map((f) => f.projectId), ...filter.projects]) {
    if (id === null) none = true;
    else ids.add(id);
  }
  const options = projects.filter((p) => ids.has(p.id)).map((p) => ({ value: p.id, label: p.name }));
  options.sort((a, b) => collator.compare(a.label, b.label));
  return none ? [...options, { value: null, label: "no project" }] : options;
}

export interface ProjectOptionGroup {
  /** The context's name; null for an unlabelled group. */
  label: string | null;
  options: ProjectOption[];
}

/** The project chips grouped by their project's context, "no project" last and unlabelled. */
export function projectFacetGroups(
  options: readonly ProjectOption[],
  contextOf: ReadonlyMap<string, ContextId>,
  inventory: Pick<ContextInventory, "inventory" | "fanned">,
  nameOf: NameOf,
): ProjectOptionGroup[] {
  if (!inventory.fanned) return options.length === 0 ? [] : [{ label: null, options: [...options] }];
  const named = options.filter((o): o is ProjectOption & { value: string } => o.value !== null);
  const groups: ProjectOptionGroup[] = groupByContext(named, (o) => contextOf.get(o.value) ?? null, inventory, nameOf).map((g) => ({
    label: g.label,
    options: g.items,
  }));
  const none = options.filter((o) => o.value === null);
  return none.length > 0 ? [...groups, { label: null, options: none }] : groups;
}

export type BulkCheck = { ready: true } | { ready: false; reason: string };

const runsWord = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

export function archiveCheck(selected: readonly string[], loaded: readonly SequenceRun[]): BulkCheck {
  const byId = new Map(loaded.map((r) => [r.id, r]));
  const missing = selected.filter((id) => !byId.has(id)).length;
  if (missing > 0) return { ready: false, reason: `${runsWord(missing, "selected run is", "selected runs are")} off the loaded page` };
  const live = selected.map((id) => byId.get(id)!).filter((r) => !terminalRunStatuses.has(r.status));
  if (live.length > 0) {
    const statuses = [...new Set(live.map((r) => r.status))].sort().join(", ");
    return { ready: false, reason: `${runsWord(live.length, "selected run is", "selected runs are")} still live (${statuses})` };
  }
  return { ready: true };
}

export function unarchiveCheck(selected: readonly string[], loaded: readonly SequenceRun[]): BulkCheck {
  const byId = new Map(loaded.map((r) => [r.id, r]));
  if (!selected.every((id) => byId.has(id))) return { ready: true };
  if (selected.some((id) => byId.get(id)!.archivedAt)) return { ready: true };
  return {
    ready: false,
    reason: selected.length === 1 ? "the selected run is not archived" : `none of the ${selected.length} selected runs are archived`,
  };
}

export interface BulkOutcome {
  ok: boolean;
  message: string;
}

export function archiveOutcome(r: ArchiveResult): BulkOutcome {
  const parts = [`${r.archived} archived`];
  if (r.alreadyArchived > 0) parts.push(`${r.alreadyArchived} already archived`);
  if (r.notTerminal.length > 0) parts.push(`${r.notTerminal.length} still live`);
  if (r.notFound > 0) parts.push(`${r.notFound} no longer listed`);
  return { ok: r.notTerminal.length === 0 && r.notFound === 0, message: parts.join(" · ") };
}

export function unarchiveOutcome(r: UnarchiveResult): BulkOutcome {
  const parts = [`${r.unarchived} unarchived`];
  if (r.notArchived > 0) parts.push(`${r.notArchived} ${r.notArchived === 1 ? "was" : "were"} not archived`);
  if (r.notFound > 0) parts.push(`${r.notFound} no longer listed`);
  return { ok: r.notFound === 0, message: parts.join(" · ") };
}

/** A run that finishes while the list shows only other statuses drops out of the selection. */
export function leavesStatusFilter(previous: string | null, next: string, statuses: readonly string[]): boolean {
  if (previous === null || !runStatuses.includes(previous as RunStatus) || terminalRunStatuses.has(previous)) return false;
  return terminalRunStatuses.has(next) && statuses.length > 0 && !statuses.includes(next);
}

// Run detail

/** A run is polled while it is queued, running or paused; any other status is read when asked. */
export function isPolled(status: string): boolean {
  return isRunActive(status) || status === "paused";
}

export const detailPollMs = 3000;

/** Every entry of the timeline, unreadable step runs included. */
export function timelineOf(run: SequenceRun): StepRun[] {
  return Array.isArray(run.steps) ? run.steps : [];
}

/** The step runs the rules read; an unreadable one takes part in none of them. */
export function stepsOf(run: SequenceRun): StepRun[] {
  return timelineOf(run).filter((s) => s.unreadable !== true);
}

export function lastAwaitingStep(run: SequenceRun): StepRun | null {
  return [...stepsOf(run)].reverse().find((s) => s.status === "awaiting-human") ?? null;
}

export interface RunActions {
  resume: boolean;
  rePin: boolean;
  retry: boolean;
  cancel: boolean;
  archive: boolean;
  unarchive: boolean;
}

export function runActions(run: SequenceRun): RunActions {
  const s = run.status;
  const archived = typeof run.archivedAt === "string" && run.archivedAt !== "";
  const last = stepsOf(run).at(-1);
  return {
    resume: s === "paused" && last?.status !== "awaiting-human",
    rePin: s === "failed" || s === "paused" || s === "cancelled",
    retry: s === "failed" || s === "running" || s === "cancelled",
    cancel: isRunActive(s) || s === "paused",
    archive: !archived && terminalRunStatuses.has(s),
    unarchive: archived,
  };
}

export function runPullRequestUrl(run: SequenceRun): string | null {
  let url: string | null = null;
  for (const step of stepsOf(run)) {
    if (step.stepName !== "extract_pr" || step.status !== "succeeded") continue;
    const output = step.output;
    if (typeof output !== "object" || output === null) continue;
    const pr = (output as { prUrl?: unknown }).prUrl;
    if (typeof pr === "string" && /^https?:\/\//.test(pr)) url = pr;
  }
  return url;
}

export function pollErrorText(error: string, polling: boolean): string {
  return `Refresh failed, ${error}. Showing the last good read; ${polling ? "retrying." : "use Refresh to try again."}`;
}

export const listRefreshFailedText = (error: string): string =>
  `Refresh failed, ${error}. Showing the last good list; the next refresh tries again.`;

export function rePinNotice(sequencePath: string, awaiting: boolean, inputRewritten: boolean): string {
  const next = awaiting ? "Use the acknowledgement action below to release the human gate." : "Retry step to re-run it.";
  const rewritten = inputRewritten
    ? " The edited sequence also rewrote this run's stored input; the new value is in the input pane below."
    : "";
  return `Re-pinned to ${sequencePath}. ${next}${rewritten}`;
}

const promptKeys = ["brief", "topic", "prompt"] as const;

export function runInputText(input: unknown): { label: string; text: string } | null {
  if (input === null || input === undefined) return null;
  if (typeof input === "object" && !Array.isArray(input)) {
    for (const key of promptKeys) {
      const v = (input as Record<string, unknown>)[key];
      if (typeof v === "string" && v.trim() !== "") return { label: "Run input", text: v.trim() };
    }
  }
  try {
    const text = JSON.stringify(input, null, 2);
    return text === undefined ? null : { label: "Run input (JSON)", text };
  } catch {
    return null;
  }
}

export interface RunList {
  runs: SequenceRun[];
  /** Entries of the read that were not runs, left out of the list. */
  unreadable: number;
  total: number | null;
  projectFacets: { projectId: string | null; count: number }[];
}

export interface ListAnswer {
  runs: Result<RunPage>;
  summary: { total: number; projects: { projectId: string | null; count: number }[] } | null;
}

/**
 * The list one read gives, from the last good one: a failed runs read fails
 * it; a failed summary leaves no total and the last project facets.
 */
export function listedRuns(previous: RunList | null, answer: ListAnswer): Result<RunList> {
  if (!answer.runs.ok) return answer.runs;
  // Runs that come back unchanged (a refresh, a narrowed filter) keep their objects, so their rows are not redrawn.
  return ok(
    shareUnchanged<RunList>(previous, {
      runs: answer.runs.value.runs,
      unreadable: answer.runs.value.unreadable,
      total: answer.summary?.total ?? null,
      projectFacets: answer.summary?.projects ?? previous?.projectFacets ?? [],
    }),
  );
}
