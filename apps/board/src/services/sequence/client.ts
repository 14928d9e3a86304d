// The sequence program's client: definitions, runs, gates, run control and archive.
import type { CliResult } from "../../bridge/cli-result";
import {
  hasBooleans,
  hasNumbers,
  hasStrings,
  hasStringsOrNull,
  isArrayOf,
  isObject,
  type Guard,
} from "../../bridge/guards";
import { parseLastJsonLine } from "../../bridge/report";
import { decodeCliReportArray } from "../../cli/report";
import { err, failWith, ok, type Result } from "../../bridge/result";
import { refuseOperands } from "../../cli/operands";
import { inArgumentRuns } from "../argument-limit";
import { cliRunner, exitFailureText, stderrOf, stderrOrExitText } from "../runner";
import { flagWhenGiven, nonZero, readStdoutReport } from "../stdout-report";
import {
  isSequenceRun,
  isSequenceSpec,
  isStartedRun,
  readRunListInSlices,
  withReadableSteps,
  type RunPage,
  type RunStatus,
  type SequenceRun,
  type SequenceSpec,
} from "./records";

const app = "sequence";
const run = (args: readonly string[]) => cliRunner().runCli(app, args);

export interface RunFilter {
  sequence?: string;
  statuses?: readonly RunStatus[];
  // A null id stands for runs without a project.
  projects?: readonly (string | null)[];
  archived?: "exclude" | "only";
  contextId?: string;
}

export type RunTarget = null | { project: string } | { workingDir: string };

const filterRefusal = (filter: RunFilter) =>
  refuseOperands({ sequence: filter.sequence, "context id": filter.contextId }, { "project id": filter.projects ?? [] });

/** The filter's arguments, in the order the program documents. */
export function runFilterArgs(filter: RunFilter): string[] {
  const args = flagWhenGiven("--sequence", filter.sequence);
  if (filter.statuses && filter.statuses.length > 0) args.push("--status", filter.statuses.join(","));
  if (filter.projects && filter.projects.length > 0)
    args.push("--project", filter.projects.map((p) => (p === null ? "none" : p)).join(","));
  args.push(...flagWhenGiven("--archived", filter.archived), ...flagWhenGiven("--context", filter.contextId));
  return args;
}

// Definitions

export interface ListOptions {
  project?: string;
  allProjects?: boolean;
  context?: string;
  includeSystem?: boolean;
}

function listArgs(options: ListOptions): string[] {
  return [
    "list",
    ...flagWhenGiven("--project", options.project),
    ...(options.allProjects ? ["--all-projects"] : []),
    ...flagWhenGiven("--context", options.context),
    ...(options.includeSystem ? ["--include-system"] : []),
  ];
}

function decodeList(result: CliResult): Result<SequenceSpec[]> {
  if (result.code !== 0) return failWith(exitFailureText("sequence list", result));
  return decodeCliReportArray(result, isSequenceSpec, "sequence list");
}

const listRefusal = (options: ListOptions) => refuseOperands({ "project id": options.project, "context id": options.context });

export async function sequenceList(options: ListOptions = {}): Promise<Result<SequenceSpec[]>> {
  const refused = listRefusal(options);
  if (refused) return refused;
  return decodeList(await run(listArgs(options)));
}

const shadowLine = /^shadowed built-in '([^']*)':/;

export async function sequenceListWithShadows(
  options: ListOptions = {},
): Promise<Result<{ specs: SequenceSpec[]; shadowedBuiltins: Set<string> }>> {
  const refused = listRefusal(options);
  if (refused) return refused;
  const result = await run(listArgs(options));
  const specs = decodeList(result);
  if (!specs.ok) return specs;
  const shadowedBuiltins = new Set<string>();
  for (const line of result.stderr.split(/\r?\n/)) {
    const match = shadowLine.exec(line.trim());
    if (match?.[1] !== undefined) shadowedBuiltins.add(match[1]);
  }
  return ok({ specs: specs.value, shadowedBuiltins });
}

export const describeCacheMs = 30_000;
const describeCache = new Map<string, { at: number; value: unknown }>();

/** The definition as printed; answers are remembered for 30 s, failures never. */
export async function sequenceDescribe(name: string, project?: string): Promise<Result<unknown>> {
  const refused = refuseOperands({ sequence: name, "project id": project });
  if (refused) return refused;
  const key = `${project ?? ""}\0${name}`;
  const cached = describeCache.get(key);
  if (cached && Date.now() - cached.at < describeCacheMs) return ok(cached.value);
  const result = await run(["describe", name, ...flagWhenGiven("--project", project)]);
  if (result.code === 67) return failWith(`sequence not found: ${name}`);
  if (result.code !== 0) return failWith(exitFailureText("sequence describe", result));
  const parsed = parseLastJsonLine(result.stdout);
  if (parsed.ok) describeCache.set(key, { at: Date.now(), value: parsed.value });
  return parsed;
}

/** The definition a run was pinned to; null from a program that does not know "--run". */
export async function sequenceDescribeRun(name: string, runId: string): Promise<Result<SequenceSpec | null>> {
  const refused = refuseOperands({ sequence: name, "run id": runId });
  if (refused) return refused;
  const result = await run(["describe", name, "--run", runId]);
  if (result.code === 64) return ok(null);
  return readStdoutReport(
    result,
    isSequenceSpec,
    "sequence describe --run",
    nonZero((r) => exitFailureText("sequence describe --run", r)),
  );
}

// Runs

export async function sequenceRun(
  name: string,
  input: unknown,
  target: RunTarget,
  options: { title?: string; context?: string } = {},
): Promise<Result<{ id: string }>> {
  const refused = refuseOperands({
    sequence: name,
    "project id": target && "project" in target ? target.project : null,
    "working folder": target && "workingDir" in target ? target.workingDir : null,
    "context id": options.context,
  });
  if (refused) return refused;
  const args = ["run", name, "--input", JSON.stringify(input) ?? "null"];
  if (target && "project" in target) args.push("--project", target.project);
  else if (target && "workingDir" in target) args.push("--working-dir", target.workingDir);
  args.push(...flagWhenGiven("--title", options.title), ...flagWhenGiven("--context", options.context));
  return readStdoutReport(await run(args), isStartedRun, "sequence run", nonZero((r) => stderrOrExitText("sequence run", r)));
}

/** One page of runs; an entry that is not a run is left out and counted, never refusing the rest. */
export async function sequenceRunPage(filter: RunFilter & { limit: number }): Promise<Result<RunPage>> {
  const refused = filterRefusal(filter);
  if (refused) return refused;
  const args = ["runs", ...runFilterArgs(filter), "--limit", String(filter.limit)];
  const report = await cliRunner().runCliChecked(app, args, (v): v is unknown[] => Array.isArray(v), "sequence runs");
  return report.ok ? ok(await readRunListInSlices(report.value)) : report;
}

export async function sequenceRuns(filter: RunFilter & { limit: number }): Promise<Result<SequenceRun[]>> {
  const page = await sequenceRunPage(filter);
  return page.ok ? ok(page.value.runs) : page;
}

export interface RunListSummary {
  total: number;
  projects: { projectId: string | null; count: number }[];
  [member: string]: unknown;
}

export function isRunListSummary(v: unknown): v is RunListSummary {
  return (
    hasNumbers(v, "total") &&
    isArrayOf(
      v.projects,
      (p): p is { projectId: string | null; count: number } => hasStringsOrNull(p, "projectId") && hasNumbers(p, "count"),
    )
  );
}

export async function sequenceRunsSummary(filter: RunFilter): Promise<Result<RunListSummary>> {
  const refused = filterRefusal(filter);
  if (refused) return refused;
  return cliRunner().runCliChecked(app, ["runs", ...runFilterArgs(filter), "--summary"], isRunListSummary, "sequence runs --summary");
}

export async function sequenceStatus(runId: string): Promise<Result<SequenceRun>> {
  const refused = refuseOperands({ "run id": runId });
  if (refused) return refused;
  const report = await cliRunner().runCliChecked(app, ["status", runId], isSequenceRun, "sequence status");
  return report.ok ? ok(withReadableSteps(report.value)) : report;
}

export interface SequenceHistory {
  window: { since: string; until: string };
  terminalRuns: number;
  runsWithRepeats: number;
  extraExecutions: number;
  [member: string]: unknown;
}

export function isSequenceHistory(v: unknown): v is SequenceHistory {
  return hasStrings(isObject(v) ? v.window : null, "since", "until") && hasNumbers(v, "terminalRuns", "runsWithRepeats", "extraExecutions");
}

export async function sequenceHistory(query: { since: string; projectId?: string }): Promise<Result<SequenceHistory>> {
  const refused = refuseOperands({ "project id": query.projectId });
  if (refused) return refused;
  const args = ["history", "--since", query.since, ...flagWhenGiven("--project", query.projectId)];
  return cliRunner().runCliChecked(app, args, isSequenceHistory, "sequence history");
}

// Gates

/** An acknowledgement that came too late: the gate was answered or moved on meanwhile. */
export class GateMovedOnError extends Error {
  override name = "GateMovedOnError";
  readonly stderr: string;
  constructor(stderr: string) {
    super(`this gate has moved on: ${stderr}`);
    this.stderr = stderr;
  }
}

export async function sequenceAck(
  gateId: string,
  data: unknown,
  options: { note?: string; stepRunId?: string } = {},
): Promise<Result<void>> {
  const refused = refuseOperands({ "gate id": gateId, "step run id": options.stepRunId });
  if (refused) return refused;
  const args = ["ack", gateId, "--data", JSON.stringify(data) ?? "null"];
  args.push(...flagWhenGiven("--note", options.note), ...flagWhenGiven("--step-run", options.stepRunId));
  const result = await run(args);
  if (result.code === 0) return ok(undefined);
  // Only a named step run can have moved on; without one a 68 is an ordinary failure.
  if (result.code === 68 && options.stepRunId) return err(new GateMovedOnError(stderrOf(result)));
  return failWith(exitFailureText("sequence ack", result));
}

export type GateFormField = {
  key: string;
  label: string;
  control: "select" | "text" | "number" | "toggle";
  options?: { label: string; value: string | number; description?: string }[];
  default?: string | number | boolean;
  recommended?: string | number | boolean;
  optionsBy?: { field: string; options: Record<string, (string | number)[]>; defaults?: Record<string, string | number> };
  help?: string;
  unsetLabel?: string;
};

export interface GateFormReport {
  runId: string;
  stepRunId: string;
  stepName: string;
  form: null | { fields: GateFormField[]; [member: string]: unknown };
  preview:
    | null
    | { ok: true; fields: { field: string; label: string; value: string | number | boolean | null }[] }
    | { ok: false; error: string };
  [member: string]: unknown;
}

const absentOr = (v: unknown, test: (x: unknown) => boolean) => v === undefined || test(v);
const isScalar = (v: unknown) => typeof v === "string" || typeof v === "number" || typeof v === "boolean";
const isKey = (v: unknown) => typeof v === "string" || typeof v === "number";
const controls: readonly unknown[] = ["select", "text", "number", "toggle"];

export function isGateFormField(v: unknown): v is GateFormField {
  if (!hasStrings(v, "key", "label") || !controls.includes(v.control)) return false;
  return (
    absentOr(v.options, (o) =>
      isArrayOf(o, (x): x is object => hasStrings(x, "label") && isKey(x.value) && absentOr(x.description, (d) => typeof d === "string")),
    ) &&
    absentOr(v.default, isScalar) &&
    absentOr(v.recommended, isScalar) &&
    absentOr(
      v.optionsBy,
      (b) =>
        hasStrings(b, "field") &&
        isObject(b.options) &&
        Object.values(b.options).every((list) => Array.isArray(list) && list.every(isKey)) &&
        absentOr(b.defaults, (d) => isObject(d) && Object.values(d).every(isKey)),
    ) &&
    absentOr(v.help, (h) => typeof h === "string") &&
    absentOr(v.unsetLabel, (u) => typeof u === "string")
  );
}

function isPreview(v: unknown): boolean {
  if (v === null) return true;
  if (!isObject(v)) return false;
  if (v.ok === true)
    return isArrayOf(v.fields, (f): f is object => hasStrings(f, "field", "label") && (f.value === null || isScalar(f.value)));
  return v.ok === false && typeof v.error === "string";
}

export function isGateFormReport(v: unknown): v is GateFormReport {
  return (
    hasStrings(v, "runId", "stepRunId", "stepName") &&
    (v.form === null || (isObject(v.form) && isArrayOf(v.form.fields, isGateFormField))) &&
    isPreview(v.preview)
  );
}

export interface GateBrief {
  runId: string;
  stepRunId: string;
  stepName: string;
  brief: null | {
    headline: string;
    facts: { label: string; value: string }[];
    items: { label: string; text: string }[];
    questions: { question: string; options: unknown[]; recommended: unknown[] }[];
    truncated: boolean;
  };
  error?: string;
  [member: string]: unknown;
}

export function isGateBrief(v: unknown): v is GateBrief {
  if (!hasStrings(v, "runId", "stepRunId", "stepName") || !absentOr(v.error, (e) => typeof e === "string")) return false;
  const b = v.brief;
  if (b === null) return true;
  return (
    hasStrings(b, "headline") &&
    hasBooleans(b, "truncated") &&
    isArrayOf(b.facts, (f): f is object => hasStrings(f, "label", "value")) &&
    isArrayOf(b.items, (i): i is object => hasStrings(i, "label", "text")) &&
    isArrayOf(b.questions, (q): q is object => hasStrings(q, "question") && Array.isArray(q.options) && Array.isArray(q.recommended))
  );
}

export async function sequenceGateForm(id: string, values?: unknown): Promise<Result<GateFormReport>> {
  const refused = refuseOperands({ "gate id": id });
  if (refused) return refused;
  const args = ["gate-form", id, ...(values === undefined ? [] : ["--values", JSON.stringify(values) ?? "null"])];
  return readStdoutReport(await run(args), isGateFormReport, "sequence gate-form", nonZero((r) => stderrOrExitText("sequence gate-form", r)));
}

export async function sequenceGateBrief(id: string): Promise<Result<GateBrief>> {
  const refused = refuseOperands({ "gate id": id });
  if (refused) return refused;
  return readStdoutReport(
    await run(["gate-brief", id]),
    isGateBrief,
    "sequence gate-brief",
    nonZero((r) => stderrOrExitText("sequence gate-brief", r)),
  );
}

// Run control

// Every control verb names the run as its second element.
async function control(args: string[], notFoundText: string, otherwise: (r: CliResult) => string): Promise<Result<void>> {
  const refused = refuseOperands({ "run id": args[1] });
  if (refused) return refused;
  const result = await run(args);
  if (result.code === 0) return ok(undefined);
  return failWith(result.code === 67 ? notFoundText : otherwise(result));
}

export function sequenceCancel(runId: string): Promise<Result<void>> {
  return control(["cancel", runId], `run not found or already terminal: ${runId}`, (r) => exitFailureText("sequence cancel", r));
}

export function sequenceRetry(runId: string, force = false): Promise<Result<void>> {
  return control(["retry", runId, ...(force ? ["--force"] : [])], `run not found: ${runId}`, (r) =>
    stderrOrExitText("sequence retry", r),
  );
}

export function sequenceResume(runId: string): Promise<Result<void>> {
  return control(["resume", runId], `run not found or not paused: ${runId}`, (r) => exitFailureText("sequence resume", r));
}

/** A present member is passed even when empty: an empty title clears it. */
export function sequenceUpdate(runId: string, changes: { title?: string; description?: string }): Promise<Result<void>> {
  const args = ["update", runId];
  if (changes.title !== undefined) args.push("--title", changes.title);
  if (changes.description !== undefined) args.push("--description", changes.description);
  return control(args, `run not found: ${runId}`, (r) => stderrOrExitText("sequence update", r));
}

export interface RePinResult {
  rePinned: true;
  sequencePath: string;
  inputRewritten: boolean;
  [member: string]: unknown;
}

const isRePinResult: Guard<RePinResult> = (v): v is RePinResult =>
  isObject(v) && v.rePinned === true && hasStrings(v, "sequencePath") && hasBooleans(v, "inputRewritten");

export async function sequenceRePin(runId: string, options: { force?: boolean } = {}): Promise<Result<RePinResult>> {
  const refused = refuseOperands({ "run id": runId });
  if (refused) return refused;
  const args = ["update", runId, "--re-pin", ...(options.force ? ["--force"] : [])];
  return readStdoutReport(
    await run(args),
    isRePinResult,
    "sequence update --re-pin",
    nonZero((r) => stderrOrExitText("sequence update --re-pin", r)),
  );
}

// Archive

export interface ArchiveResult {
  archived: number;
  alreadyArchived: number;
  notFound: number;
  notTerminal: { id: string; status: string }[];
  [member: string]: unknown;
}

export interface UnarchiveResult {
  unarchived: number;
  notArchived: number;
  notFound: number;
  [member: string]: unknown;
}

const isArchiveResult: Guard<ArchiveResult> = (v): v is ArchiveResult =>
  hasNumbers(v, "archived", "alreadyArchived", "notFound") &&
  isArrayOf(v.notTerminal, (n): n is { id: string; status: string } => hasStrings(n, "id", "status"));

const isUnarchiveResult: Guard<UnarchiveResult> = (v): v is UnarchiveResult =>
  hasNumbers(v, "unarchived", "notArchived", "notFound");

/** Archives the runs, as many programs as the argument limit needs, their reports added up. */
export async function sequenceArchive(ids: readonly string[]): Promise<Result<ArchiveResult>> {
  const refused = refuseOperands({ "run id": ids });
  if (refused) return refused;
  const none: ArchiveResult = { archived: 0, alreadyArchived: 0, notFound: 0, notTerminal: [] };
  return inArgumentRuns(
    "A run id",
    ids,
    none,
    async (some) =>
      // 68: some runs were not terminal; the report says which.
      readStdoutReport(await run(["archive", ...some]), isArchiveResult, "sequence archive", (r) =>
        r.code === 0 || r.code === 68 ? null : exitFailureText("sequence archive", r),
      ),
    (sum, next) => ({
      ...next,
      archived: sum.archived + next.archived,
      alreadyArchived: sum.alreadyArchived + next.alreadyArchived,
      notFound: sum.notFound + next.notFound,
      notTerminal: [...sum.notTerminal, ...next.notTerminal],
    }),
  );
}

/** Unarchives the runs, as many programs as the argument limit needs, their reports added up. */
export async function sequenceUnarchive(ids: readonly string[]): Promise<Result<UnarchiveResult>> {
  const refused = refuseOperands({ "run id": ids });
  if (refused) return refused;
  const none: UnarchiveResult = { unarchived: 0, notArchived: 0, notFound: 0 };
  return inArgumentRuns(
    "A run id",
    ids,
    none,
    async (some) => readStdoutReport(await run(["unarchive", ...some]), isUnarchiveResult, "sequence unarchive", nonZero((r) => exitFailureText("sequence unarchive", r))),
    (sum, next) => ({ ...next, unarchived: sum.unarchived + next.unarchived, notArchived: sum.notArchived + next.notArchived, notFound: sum.notFound + next.notFound }),
  );
}
