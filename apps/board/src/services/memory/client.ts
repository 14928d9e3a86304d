// The memory program's client. Nothing here throws: every failure is an error Result.
import type { CliResult } from "../../bridge/cli-result";
import { parseLastJsonLine, unrecognisedReportText } from "../../bridge/report";
import { failWith, ok, type Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import { decodeCliReport, decodeCliReportInSlices } from "../../cli/report";
import { argumentTooLong } from "../argument-limit";
import { refuseOperands, type Operands } from "../../cli/operands";
import { readEntries, type EntryPage } from "../../utils/entries";
import { cliRunner, exitFailureText, stderrOrExitText } from "../runner";
import {
  isConflictResolution,
  isMemoryConflict,
  isMemoryStats,
  isRejudgeReport,
  isRememberAnswer,
  rejudgeFirstError,
  toMemoryPage,
  toMemoryRecord,
  toMemoryRecordsInSlices,
  toRecallPage,
  type ConflictKeep,
  type MemoryConflict,
  type MemoryConflictResolution,
  type MemoryRecord,
  type MemoryStats,
  type RecallHit,
  type RejudgeReport,
  type RememberAnswer,
} from "./report";

export * from "./report";

export interface MemoryFilter {
  scope?: "global" | "project";
  projectId?: string;
  status?: string;
}

export interface RememberRequest {
  content: string;
  sourceType: string;
  scope: "global" | "project";
  projectId?: string;
  importance?: number;
  tags?: readonly string[];
  decayExempt?: boolean;
}

/** The page size of a list read. */
export const memoryPageSize = 200;

const app = "memory";
const run = (args: readonly string[], options?: CliRunOptions) => cliRunner().runCli(app, args, options);

export function scopeArgs(filter: MemoryFilter = {}): string[] {
  if (filter.scope === "project" && filter.projectId) return ["--scope", "project", "--project", filter.projectId];
  if (filter.scope === "global") return ["--scope", "global"];
  return [];
}

const statusArgs = (filter: MemoryFilter = {}) => (filter.status ? ["--status", filter.status] : []);

const unrecognised = (op: string) => failWith(unrecognisedReportText(`memory ${op}`));

async function outReport<T>(
  op: string,
  args: string[],
  parse: (v: unknown) => T | null,
  options?: CliRunOptions,
  operands: Operands = {},
): Promise<Result<T>> {
  const refused = refuseOperands(operands);
  if (refused) return refused;
  const read = await cliRunner().runCliJson(app, args, options);
  if (!read.ok) return read;
  const value = parse(read.value);
  return value === null ? unrecognised(op) : ok(value);
}

export function memoryList(
  { limit = memoryPageSize, offset = 0, filter }: { limit?: number; offset?: number; filter?: MemoryFilter } = {},
  options?: CliRunOptions,
): Promise<Result<EntryPage<MemoryRecord>>> {
  const args = ["list", "--brief", "--limit", String(limit), ...(offset > 0 ? ["--offset", String(offset)] : []), ...scopeArgs(filter), ...statusArgs(filter)];
  return outReport("list", args, toMemoryPage, options, { "project id": filter?.projectId });
}

export async function memoryRecall(
  { query, filter, k }: { query: string; filter?: MemoryFilter; k?: number },
  options?: CliRunOptions,
): Promise<Result<EntryPage<RecallHit>>> {
  const tooLong = argumentTooLong("The search text", query);
  if (tooLong) return failWith(tooLong);
  const args = ["recall", "--query", query, ...scopeArgs(filter), ...(k !== undefined ? ["--k", String(k)] : [])];
  return outReport("recall", args, toRecallPage, options, { "project id": filter?.projectId });
}

export const memoryGet = (id: string, options?: CliRunOptions): Promise<Result<MemoryRecord>> =>
  outReport("get", ["get", id], toMemoryRecord, options, { "memory id": id });

// stats, queue, conflicts: a non-zero exit names the op, its code and the error output.
async function printedReport(op: string, args: string[], options?: CliRunOptions): Promise<Result<CliResult>> {
  const result = await run(args, options);
  return result.code === 0 ? ok(result) : failWith(exitFailureText(`memory ${op}`, result));
}

export async function memoryStats(options?: CliRunOptions): Promise<Result<MemoryStats>> {
  const result = await printedReport("stats", ["stats"], options);
  return result.ok ? decodeCliReport(result.value, isMemoryStats, "memory stats") : result;
}

export async function memoryQueue(options?: CliRunOptions): Promise<Result<MemoryRecord[]>> {
  const result = await printedReport("queue", ["queue"], options);
  if (!result.ok) return result;
  return decodeCliReportInSlices(result.value, toMemoryRecordsInSlices, "memory queue");
}

/** Open conflicts, entry by entry; a report that is not a list is refused, so the view never reads a wrong shape. */
export async function memoryConflicts({ open = false }: { open?: boolean } = {}, options?: CliRunOptions): Promise<Result<EntryPage<MemoryConflict>>> {
  const result = await printedReport("conflicts", ["conflicts", ...(open ? ["--open"] : [])], options);
  if (!result.ok) return result;
  const parsed = parseLastJsonLine(result.value.stdout);
  if (!parsed.ok) return parsed;
  return Array.isArray(parsed.value) ? ok(readEntries(parsed.value, isMemoryConflict)) : unrecognised("conflicts");
}

// The actions: a non-zero exit gives the error output, or the op and its code.
async function action(op: string, args: string[], options?: CliRunOptions, operands: Operands = {}): Promise<Result<CliResult>> {
  const refused = refuseOperands(operands);
  if (refused) return refused;
  const result = await run(args, options);
  return result.code === 0 ? ok(result) : failWith(stderrOrExitText(`memory ${op}`, result));
}

// Every printed action names the record as its second element.
async function printedAction(op: string, args: string[], options?: CliRunOptions): Promise<Result<unknown>> {
  const result = await action(op, args, options, { "memory id": args[1] });
  return result.ok ? parseLastJsonLine(result.value.stdout) : result;
}

export const memoryApprove = (id: string, options?: CliRunOptions) => printedAction("approve", ["approve", id], options);
export const memoryReject = (id: string, options?: CliRunOptions) => printedAction("reject", ["reject", id], options);
export const memoryForget = (id: string, options?: CliRunOptions) => printedAction("forget", ["forget", id], options);
export const memoryPin = (id: string, options?: CliRunOptions) => printedAction("pin", ["pin", id], options);
export const memoryUnpin = (id: string, options?: CliRunOptions) => printedAction("unpin", ["unpin", id], options);

export type RateSignal = 0 | 0.5 | 1;
export const memoryRate = (id: string, signal: RateSignal, options?: CliRunOptions) =>
  printedAction("rate", ["rate", id, "--signal", String(signal)], options);

export async function memoryResolveConflict(id: string, keep: ConflictKeep, options?: CliRunOptions): Promise<Result<MemoryConflictResolution>> {
  const result = await action("resolve-conflict", ["resolve-conflict", id, "--keep", keep], options, { "conflict id": id });
  return result.ok ? decodeCliReport(result.value, isConflictResolution, "memory resolve-conflict") : result;
}

/**
 * The report is returned whatever the exit code: a run that left memories
 * undisposed exits non-zero and its counts are what the operator acts on. A
 * non-zero exit whose report counts no failure has still failed: the report of
 * a crashed judge run must not read as a success.
 */
export async function memoryRejudge({ dryRun = false }: { dryRun?: boolean } = {}, options?: CliRunOptions): Promise<Result<RejudgeReport>> {
  const result = await run(["rejudge", ...(dryRun ? ["--dry-run"] : [])], options);
  const firstError = rejudgeFirstError(result.stderr);
  const exitText = `memory rejudge failed (exit ${result.code})`;
  const parsed = parseLastJsonLine(result.stdout);
  if (!parsed.ok) return failWith(firstError ?? exitText);
  if (!isRejudgeReport(parsed.value))
    return failWith(`memory rejudge printed an unrecognised report (exit ${result.code})${firstError ? `: ${firstError}` : ""}`);
  const report = parsed.value;
  if (result.code !== 0 && report.failed === 0 && report.conflicts.failed === 0) return failWith(firstError ?? exitText);
  return ok({ ...report, firstError });
}

/** Tags trimmed, blanks dropped. */
export const cleanTags = (tags: readonly string[] = []): string[] => tags.map((t) => t.trim()).filter((t) => t !== "");

export function rememberArgs(request: RememberRequest): string[] {
  const args = ["remember", "--content", request.content, "--source-type", request.sourceType];
  if (request.scope === "project") args.push("--scope", "project", "--project", request.projectId ?? "");
  else args.push("--scope", "global");
  if (request.importance !== undefined) args.push("--importance", String(request.importance));
  const tags = cleanTags(request.tags);
  if (tags.length > 0) args.push("--tags", tags.join(","));
  if (request.decayExempt) args.push("--decay-exempt");
  return args;
}

export async function memoryRemember(request: RememberRequest, options?: CliRunOptions): Promise<Result<RememberAnswer>> {
  const tooLong = argumentTooLong("The content", request.content) ?? argumentTooLong("The tags", cleanTags(request.tags).join(","));
  if (tooLong) return failWith(tooLong);
  const result = await action("remember", rememberArgs(request), options, { "project id": request.projectId });
  return result.ok ? decodeCliReport(result.value, isRememberAnswer, "memory remember") : result;
}
