// Pure pieces of the job detail panel: log paths and the texts of its rows and notes.
import type { DispatchJob } from "../../daemons/dispatch-types";
import type { JobHolder } from "../../services/dispatch/deferral";
import { formatCount } from "../../utils/format";

export interface JobLogPaths {
  eventLog: string;
  stderrLog: string;
}

export function jobLogPaths(job: DispatchJob): JobLogPaths | null {
  const path = job.eventLogPath;
  if (typeof path !== "string" || path === "") return null;
  const stem = path.endsWith(".ndjson") ? path.slice(0, -".ndjson".length) : path;
  return { eventLog: path, stderrLog: `${stem}.stderr.log` };
}

const shownPaths = 10;

export function overlapText(holder: JobHolder): string {
  if (holder.kind === "whole-directory") return "whole working directory (no paths named)";
  const lines = holder.paths.slice(0, shownPaths);
  const rest = holder.paths.length - lines.length;
  return [...lines, ...(rest > 0 ? [`+${rest} more`] : [])].join("\n");
}

export function conflictNoteText(holder: JobHolder & { kind: "paths" }): string {
  const shown = holder.paths.slice(0, shownPaths).join(", ");
  const rest = holder.paths.length - shownPaths;
  const paths = rest > 0 ? `${shown} and ${rest} more` : shown;
  return `Separate worktrees: this job can start alongside ${holder.holderKind} ${holder.holderId}. Both will edit ${paths}, so expect a merge conflict on those paths later.`;
}

const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export function modelText(model: unknown): string {
  if (model === "default") return "default (harness default)";
  return text(model) ?? "—";
}

export function exitText(job: DispatchJob): string {
  const reason = text(job.exitReason) ?? "—";
  return typeof job.exitCode === "number" ? `${reason} (exit ${job.exitCode})` : reason;
}

export function tokensText(job: DispatchJob): string {
  const usage = job.usage;
  if (!usage) return "—";
  return `${formatCount(usage.inputTokens)} in · ${formatCount(usage.outputTokens)} out · ${formatCount(usage.cacheReadTokens)} cache read`;
}

export const activeStatuses: ReadonlySet<string> = new Set(["queued", "running"]);
export const failedStatuses: ReadonlySet<string> = new Set(["error", "crashed", "api_error"]);

export function feedPlaceholderText(status: string, loading: boolean, historyError: string | null): string | null {
  if (activeStatuses.has(status)) return "Waiting for worker events…";
  if (loading) return "Loading worker history…";
  if (historyError === null) return "No worker events recorded for this job.";
  return null;
}

export function cancelToastText(answer: { status: string; alreadyTerminal?: boolean }): string {
  return answer.alreadyTerminal === true ? `Job already ${answer.status}` : "Cancellation requested";
}
