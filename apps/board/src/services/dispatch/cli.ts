// The dispatch program's read-only reports and its circuit reset.
import { hasBooleans, hasNumbers, hasStrings, hasStringsOrNull, isArrayOf, isObject } from "../../bridge/guards";
import type { Result } from "../../bridge/result";
import { refuseOperands } from "../../cli/operands";
import { cliRunner, exitFailureText, stderrOrExitText } from "../runner";
import { flagWhenGiven, nonZero, readStdoutReport } from "../stdout-report";

export interface JobListSummary {
  total: number;
  callers: { caller: string; count: number }[];
  [member: string]: unknown;
}

export interface DispatchHistory {
  window: { since: string; until: string };
  terminal: { total: number; success: number; failure: number; cancelled: number };
  reliability: { successes: number; denominator: number };
  recoveryAttempts: number;
  stalledFailures: number;
  capabilityRefusedFailures: number;
  policyDenials: { events: number; affectedJobs: number };
  logCoverage: { readableJobs: number; unavailableJobs: number };
  [member: string]: unknown;
}

export interface DispatchStats {
  activeSlots: number;
  queued: number;
  maxSlots: number | null;
  byCaller: Record<string, unknown>;
  [member: string]: unknown;
}

export interface CircuitReset {
  reset: boolean;
  wasOpen: boolean;
  clearedFailures: number;
  clearedOpenUntil: string | null;
  [member: string]: unknown;
}

export function isJobListSummary(v: unknown): v is JobListSummary {
  return (
    hasNumbers(v, "total") &&
    isArrayOf(v.callers, (c): c is { caller: string; count: number } => hasStrings(c, "caller") && hasNumbers(c, "count"))
  );
}

export function isDispatchHistory(v: unknown): v is DispatchHistory {
  return (
    isObject(v) &&
    hasStrings(v.window, "since", "until") &&
    hasNumbers(v.terminal, "total", "success", "failure", "cancelled") &&
    hasNumbers(v.reliability, "successes", "denominator") &&
    hasNumbers(v, "recoveryAttempts", "stalledFailures", "capabilityRefusedFailures") &&
    hasNumbers(v.policyDenials, "events", "affectedJobs") &&
    hasNumbers(v.logCoverage, "readableJobs", "unavailableJobs")
  );
}

export function isDispatchStats(v: unknown): v is DispatchStats {
  return (
    hasNumbers(v, "activeSlots", "queued") &&
    Object.hasOwn(v, "maxSlots") &&
    (v.maxSlots === null || typeof v.maxSlots === "number") &&
    isObject(v.byCaller)
  );
}

export function isCircuitReset(v: unknown): v is CircuitReset {
  return hasBooleans(v, "reset", "wasOpen") && hasNumbers(v, "clearedFailures") && hasStringsOrNull(v, "clearedOpenUntil");
}

export function dispatchListSummary(
  filter: { statuses?: readonly string[]; caller?: string; contextId?: string } = {},
): Promise<Result<JobListSummary>> {
  const refused = refuseOperands({ caller: filter.caller, "context id": filter.contextId });
  if (refused) return Promise.resolve(refused);
  const args = ["list"];
  if (filter.statuses && filter.statuses.length > 0) args.push("--status", filter.statuses.join(","));
  args.push(...flagWhenGiven("--caller", filter.caller), ...flagWhenGiven("--context", filter.contextId), "--summary");
  return cliRunner().runCliChecked("dispatch", args, isJobListSummary, "dispatch list --summary");
}

export function dispatchHistory(query: { since: string; caller?: string }): Promise<Result<DispatchHistory>> {
  const refused = refuseOperands({ caller: query.caller });
  if (refused) return Promise.resolve(refused);
  const args = ["history", "--since", query.since, ...flagWhenGiven("--caller", query.caller)];
  return cliRunner().runCliChecked("dispatch", args, isDispatchHistory, "dispatch history");
}

export async function dispatchStats(): Promise<Result<DispatchStats>> {
  const run = await cliRunner().runCli("dispatch", ["stats"]);
  return readStdoutReport(run, isDispatchStats, "dispatch stats", nonZero((r) => exitFailureText("dispatch stats", r)));
}

export async function dispatchCircuitReset(): Promise<Result<CircuitReset>> {
  const run = await cliRunner().runCli("dispatch", ["circuit", "reset"]);
  return readStdoutReport(
    run,
    isCircuitReset,
    "dispatch circuit reset",
    nonZero((r) => stderrOrExitText("dispatch circuit reset", r)),
  );
}
