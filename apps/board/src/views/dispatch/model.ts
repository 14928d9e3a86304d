// Pure pieces of the dispatch view: sorting, what its reads give and the texts of its panels.
import type { DispatchHealth, DispatchJob, JobStatus } from "../../daemons/dispatch-types";
import type { DispatchHistory, JobListSummary } from "../../services/dispatch/cli";
import type { SequenceHistory } from "../../services/sequence/client";
import { jobDurationMs, jobUsageSummary, usageSortValue, type UsageUnit } from "../../services/usage/units";
import { lastOf, type ReadState } from "../../utils/reads";

export const jobStatuses: readonly JobStatus[] = ["queued", "running", "success", "error", "crashed", "cancelled", "api_error"];

export interface JobFilter {
  status: JobStatus | null;
  caller: string | null;
}
export const noFilter: JobFilter = { status: null, caller: null };

export type JobSortKey = "duration" | "usage";
export interface JobSort {
  key: JobSortKey;
  dir: "asc" | "desc";
}

export const historyLookbacks: readonly { days: number; label: string }[] = [
  { days: 1, label: "24 hours" },
  { days: 7, label: "7 days" },
  { days: 30, label: "30 days" },
];

export function lookbackLabel(days: number): string {
  return historyLookbacks.find((l) => l.days === days)?.label ?? `${days} days`;
}

const dayMs = 86_400_000;
export function sinceFor(now: number, days: number): string {
  return new Date(now - days * dayMs).toISOString();
}

export interface JobQuery {
  statuses?: string[];
  caller?: string;
  contextId?: string;
}

export function jobQuery(filter: JobFilter, contextId: string | null): JobQuery {
  return {
    ...(filter.status !== null ? { statuses: [filter.status] } : {}),
    ...(filter.caller !== null ? { caller: filter.caller } : {}),
    ...(contextId !== null ? { contextId } : {}),
  };
}

/** Whether a job passes the filter the daemon applied; the client side uses it on a whole set. */
export function matchesFilter(job: DispatchJob, query: JobQuery): boolean {
  if (query.statuses && !query.statuses.includes(job.status)) return false;
  if (query.caller !== undefined && job.caller !== query.caller) return false;
  if (query.contextId !== undefined && job.contextId !== query.contextId) return false;
  return true;
}

/** The page in the sort's order; nulls last in both directions, ties keep their order. */
export function sortJobs(jobs: readonly DispatchJob[], sort: JobSort | null, now: number, unit: UsageUnit): DispatchJob[] {
  if (sort === null) return [...jobs];
  const value = (job: DispatchJob): number | null =>
    sort.key === "duration" ? jobDurationMs(job, now) : usageSortValue(jobUsageSummary(job, now), unit);
  const keyed = jobs.map((job, index) => ({ job, index, value: value(job) }));
  const sign = sort.dir === "asc" ? 1 : -1;
  keyed.sort((a, b) => {
    if (a.value === null || b.value === null) {
      if (a.value === b.value) return a.index - b.index;
      return a.value === null ? 1 : -1;
    }
    return a.value === b.value ? a.index - b.index : sign * (a.value - b.value);
  });
  return keyed.map((k) => k.job);
}

export function nextJobSort(current: JobSort | null, key: JobSortKey): JobSort {
  if (current === null || current.key !== key) return { key, dir: "desc" };
  return { key, dir: current.dir === "asc" ? "desc" : "asc" };
}

export function circuitReopenText(circuit: { openUntil: string | null; reopensInMs: number | null }): string {
  if (circuit.reopensInMs !== null) {
    const minutes = Math.ceil(circuit.reopensInMs / 60_000);
    return minutes <= 1 ? "under a minute from now" : `~${minutes} min from now`;
  }
  return circuit.openUntil ?? "an unreported time";
}

export function reliabilityText(history: Pick<DispatchHistory, "reliability">): string {
  const { successes, denominator } = history.reliability;
  return denominator === 0 ? "N/A" : `${Math.round((successes / denominator) * 100)}%`;
}

export function repeatedRunsText(count: number): string {
  return `${count} repeated ${count === 1 ? "run" : "runs"}`;
}

export function historySummaryText(days: number, dispatch: DispatchHistory | null, sequence: SequenceHistory | null): string {
  return [
    lookbackLabel(days),
    dispatch ? `${reliabilityText(dispatch)} reliability` : "reliability unavailable",
    sequence ? repeatedRunsText(sequence.runsWithRepeats) : "repeats unavailable",
  ].join(" · ");
}

export function daemonText(health: DispatchHealth | null): string {
  if (!health?.running) return "daemon down";
  return health.pid !== null ? `daemon up (pid ${health.pid})` : "daemon up";
}

export function callerChips(byCaller: Readonly<Record<string, unknown>>): string[] {
  const count = (v: unknown, key: string) => {
    const n = typeof v === "object" && v !== null ? (v as Record<string, unknown>)[key] : undefined;
    return typeof n === "number" ? n : 0;
  };
  return Object.entries(byCaller).map(([caller, c]) => `${caller}: ${count(c, "running")}r / ${count(c, "queued")}q`);
}

/** The summary's callers, plus the chosen one when the summary no longer names it. */
export function callerOptions(callers: readonly string[], current: string | null): string[] {
  if (current === null || callers.includes(current)) return [...callers];
  return [...callers, current].sort((a, b) => a.localeCompare(b));
}

/**
 * The total and callers a summary read gives the footer and the caller
 * filter: no total while the read failed or belongs to another filter (kept
 * over a change), and the last good callers (none before the first).
 */
export function summaryParts(state: ReadState<JobListSummary>, previousQuery: boolean): { total: number | null; callers: string[] } {
  const last = lastOf(state);
  const fresh = state.kind === "ready" && state.refreshError === null && !previousQuery;
  return { total: fresh ? state.value.total : null, callers: last ? last.callers.map((c) => c.caller) : [] };
}

/**
 * The note of one of a load's side reads (the summary, stats, health, a
 * history) that failed, naming it; null while it is fine. Its part shows
 * what the Part gives for a missing piece, or the last good one under the note.
 */
export function sideReadNote(what: string, state: ReadState<unknown>): string | null {
  if (state.kind === "failed") return `${what} failed, ${state.message}`;
  if (state.kind === "ready" && state.refreshError !== null) return `${what} refresh failed, showing the last good: ${state.refreshError}`;
  return null;
}

/** Whether any status, caller or context filter narrows the list. */
export function filtersActive(filter: JobFilter, contextId: string | null): boolean {
  return filter.status !== null || filter.caller !== null || contextId !== null;
}
