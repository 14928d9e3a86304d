// The project program's client.
import type { CliResult } from "../../bridge/cli-result";
import { hasBooleans, hasNumbers, hasStrings, isObject, type Guard } from "../../bridge/guards";
import { parseLastJsonLine } from "../../bridge/report";
import { decodeCliReport, decodeCliReportArray } from "../../cli/report";
import { failWith, ok, type Result } from "../../bridge/result";
import type { CliRunOptions } from "../../cli/plan";
import { refuseOperands, type Operands } from "../../cli/operands";
import { cliRunner, exitFailureText, stderrOf, stderrOrExitText } from "../runner";

export interface Project {
  id: string;
  name: string;
  slug: string;
  root: string;
  codeIndexable: boolean;
  gitRemote?: string | null;
  repoSubpath?: string | null;
  [member: string]: unknown;
}

const textOrNull = (v: unknown) => v === undefined || v === null || typeof v === "string";

export const isProject: Guard<Project> = (v): v is Project =>
  hasStrings(v, "id", "name", "slug", "root") && hasBooleans(v, "codeIndexable") && textOrNull(v.gitRemote) && textOrNull(v.repoSubpath);

export interface ProjectBinding {
  projectId: string;
  root: string;
}

export type BindOutcome = "bound" | "already-bound" | "missing-subpath" | "ambiguous" | "root-taken";

export interface BindResult {
  checkout: { root: string; gitRemote: string };
  results: { contextId: string; projectId: string; slug: string; root: string; outcome: BindOutcome }[];
  // The program's advice to the operator.
  guidance: string;
}

export interface RemovePreview {
  id: string;
  slug: string;
  kind: string;
  dryRun: true;
  summary: string[];
}

export interface RemoveResult {
  id: string;
  slug: string;
  deleted: true;
  cleanup: "started" | "not-started" | "kept" | "gateway-sweep" | "none";
  cleanupAfterDays?: number;
}

export type RestampCounts = { restamped: number; skippedActive: number } | { error: string };

export interface ShareResult {
  team: { tenantId: string };
  definition: { slug: string; id: string | null; action: "create" | "merge" | "created" | "merged" };
  knowledge: { memories: number; documents: number };
  records: { byApp: null | Record<string, RestampCounts> };
  retired: boolean;
  dryRun: boolean;
  reason: string | null;
  warning: string;
}

export interface ProjectDraft {
  name?: string;
  root?: string;
  slug?: string;
  codeIndexable?: boolean;
  docsGlob?: string;
}

export type CommandSpec = { kind: "detect" } | { kind: "none" } | { kind: "custom"; argv: readonly string[] };

export const fullSuiteModes = ["never", "before-review", "every-verify", "ci"] as const;

export interface VerificationChange {
  fullSuite?: (typeof fullSuiteModes)[number];
  fullSuiteCheck?: string | null;
  testTimeoutMs?: number | null;
  testCommand?: CommandSpec;
}

export type SensitivePathsChange = { kind: "clear" } | { kind: "set"; patterns: readonly string[] };

const app = "project";
const run = (args: readonly string[], options?: CliRunOptions) => cliRunner().runCli(app, args, options);
const outcomes: readonly unknown[] = ["bound", "already-bound", "missing-subpath", "ambiguous", "root-taken"];

const isBindReport = (v: unknown): v is Omit<BindResult, "guidance"> =>
  isObject(v) &&
  hasStrings(v.checkout, "root", "gitRemote") &&
  Array.isArray(v.results) &&
  v.results.every((r) => hasStrings(r, "contextId", "projectId", "slug", "root") && outcomes.includes(r.outcome));

const isRemovePreview: Guard<RemovePreview> = (v): v is RemovePreview =>
  hasStrings(v, "id", "slug", "kind") && v.dryRun === true && Array.isArray(v.summary) && v.summary.every((s) => typeof s === "string");

const cleanups: readonly unknown[] = ["started", "not-started", "kept", "gateway-sweep", "none"];
const isRemoveResult: Guard<RemoveResult> = (v): v is RemoveResult =>
  hasStrings(v, "id", "slug") &&
  v.deleted === true &&
  cleanups.includes(v.cleanup) &&
  (v.cleanupAfterDays === undefined || typeof v.cleanupAfterDays === "number");

const actions: readonly unknown[] = ["create", "merge", "created", "merged"];
const isShareReport = (v: unknown): v is Omit<ShareResult, "warning"> =>
  isObject(v) &&
  hasStrings(v.team, "tenantId") &&
  hasStrings(v.definition, "slug") &&
  textOrNull(v.definition.id) &&
  v.definition.id !== undefined &&
  actions.includes(v.definition.action) &&
  hasNumbers(v.knowledge, "memories", "documents") &&
  isObject(v.records) &&
  (v.records.byApp === null ||
    (isObject(v.records.byApp) &&
      Object.values(v.records.byApp).every((c) => hasNumbers(c, "restamped", "skippedActive") || hasStrings(c, "error")))) &&
  hasBooleans(v, "retired", "dryRun") &&
  (v.reason === null || typeof v.reason === "string");

function stdoutRead<T>(result: CliResult, guard: Guard<T>, label: string, accepted: readonly number[], failure: (r: CliResult) => string): Result<T> {
  if (result.code === null || !accepted.includes(result.code)) return failWith(failure(result));
  return decodeCliReport(result, guard, label);
}

export async function projectList(options?: CliRunOptions): Promise<Result<Project[]>> {
  const result = await run(["list"], options);
  if (result.code !== 0) return failWith(exitFailureText("project list", result));
  return decodeCliReportArray(result, isProject, "project list");
}

export async function projectBindings(contextId: string, options?: CliRunOptions): Promise<Result<ProjectBinding[]>> {
  const refused = refuseOperands({ "context id": contextId });
  if (refused) return refused;
  const result = await run(["bindings", "--context", contextId], options);
  if (result.code !== 0) return failWith(exitFailureText("project bindings", result));
  return decodeCliReportArray(result, (v): v is ProjectBinding => hasStrings(v, "projectId", "root"), "project bindings");
}

/** Exit 1 still carries the report: some contexts could not be bound, and the error output says why. */
export async function projectBind(
  request: { projectId: string; root: string; contextId?: string },
  options?: CliRunOptions,
): Promise<Result<BindResult>> {
  const refused = refuseOperands({ "project id": request.projectId, "root folder": request.root, "context id": request.contextId });
  if (refused) return refused;
  const args = ["bind", "--auto", "--project", request.projectId, "--root", request.root];
  if (request.contextId !== undefined) args.push("--context", request.contextId);
  const result = await run(args, options);
  const report = stdoutRead(result, isBindReport, "project bind", [0, 1], (r) => stderrOrExitText("project bind", r));
  return report.ok ? ok({ ...report.value, guidance: stderrOf(result) }) : report;
}

function draftArgs(draft: ProjectDraft, required: boolean): string[] {
  const args: string[] = [];
  if (required) args.push("--name", draft.name ?? "", "--root", draft.root ?? "");
  else {
    if (draft.name !== undefined) args.push("--name", draft.name);
    if (draft.root !== undefined) args.push("--root", draft.root);
  }
  if (required ? draft.slug : draft.slug !== undefined) args.push("--slug", draft.slug ?? "");
  if (draft.codeIndexable !== undefined) args.push(draft.codeIndexable ? "--index" : "--no-index");
  if (draft.docsGlob !== undefined) args.push("--docs-glob", draft.docsGlob);
  return args;
}

const draftOperands = (draft: ProjectDraft): Operands => ({
  "project name": draft.name,
  "root folder": draft.root,
  "project slug": draft.slug,
  "docs pattern": draft.docsGlob,
});

async function printedProject(args: string[], label: string, options: CliRunOptions | undefined, operands: Operands): Promise<Result<unknown>> {
  const refused = refuseOperands(operands);
  if (refused) return refused;
  const result = await run(args, options);
  if (result.code !== 0) return failWith(stderrOrExitText(label, result));
  return parseLastJsonLine(result.stdout);
}

export const projectAdd = (draft: ProjectDraft, options?: CliRunOptions): Promise<Result<unknown>> =>
  printedProject(["add", ...draftArgs(draft, true)], "project add", options, draftOperands(draft));

export const projectUpdate = (id: string, draft: ProjectDraft, options?: CliRunOptions): Promise<Result<unknown>> =>
  printedProject(["update", id, ...draftArgs(draft, false)], "project update", options, { "project id": id, ...draftOperands(draft) });

export async function projectRemovePreview(id: string, options?: CliRunOptions): Promise<Result<RemovePreview>> {
  const refused = refuseOperands({ "project id": id });
  if (refused) return refused;
  const label = "project remove --dry-run";
  return stdoutRead(await run(["remove", id, "--dry-run"], options), isRemovePreview, label, [0], (r) => stderrOrExitText(label, r));
}

export async function projectRemove(id: string, options?: CliRunOptions): Promise<Result<RemoveResult>> {
  const refused = refuseOperands({ "project id": id });
  if (refused) return refused;
  const label = "project remove";
  return stdoutRead(await run(["remove", id, "--yes"], options), isRemoveResult, label, [0], (r) => stderrOrExitText(label, r));
}

/** "--" ends the options, so commands whose words begin with "-" reach the program as the command's own. */
export function commandSpecArgs(spec: CommandSpec): string[] {
  if (spec.kind === "detect") return ["--detect"];
  if (spec.kind === "none") return ["--none"];
  return ["--", ...spec.argv];
}

export function verificationArgs(change: VerificationChange): string[] {
  const args: string[] = [];
  if (change.fullSuite !== undefined) args.push("--full-suite", change.fullSuite);
  if (change.fullSuiteCheck !== undefined)
    args.push(...(change.fullSuiteCheck === null ? ["--no-full-suite-check"] : ["--full-suite-check", change.fullSuiteCheck]));
  if (change.testTimeoutMs !== undefined)
    args.push(...(change.testTimeoutMs === null ? ["--default-timeout"] : ["--timeout-ms", String(change.testTimeoutMs)]));
  if (change.testCommand !== undefined) args.push(...commandSpecArgs(change.testCommand));
  return args;
}

// Every status-only verb names the project as its second element.
async function statusOnly(args: string[], label: string, options?: CliRunOptions): Promise<Result<void>> {
  const refused = refuseOperands({ "project id": args[1] });
  if (refused) return refused;
  const result = await run(args, options);
  return result.code === 0 ? ok(undefined) : failWith(stderrOrExitText(label, result));
}

export const projectVerification = (id: string, change: VerificationChange, options?: CliRunOptions): Promise<Result<void>> =>
  statusOnly(["verification", id, ...verificationArgs(change)], "project verification", options);

export const projectInstallCommand = (id: string, spec: CommandSpec, options?: CliRunOptions): Promise<Result<void>> =>
  statusOnly(["install-command", id, ...commandSpecArgs(spec)], "project install-command", options);

export const projectSensitivePaths = (id: string, change: SensitivePathsChange, options?: CliRunOptions): Promise<Result<void>> =>
  statusOnly(
    ["sensitive-paths", id, ...(change.kind === "clear" ? ["--clear"] : ["--", ...change.patterns])],
    "project sensitive-paths",
    options,
  );

export async function projectShare(request: { projectId: string; teamId: string; dryRun?: boolean }): Promise<Result<ShareResult>> {
  const refused = refuseOperands({ "project id": request.projectId, "team id": request.teamId });
  if (refused) return refused;
  const args = ["share", request.projectId, "--to", request.teamId, ...(request.dryRun ? ["--dry-run"] : [])];
  const result = await run(args);
  const report = stdoutRead(result, isShareReport, "project share", [0, 1], (r) => stderrOrExitText("project share", r));
  return report.ok ? ok({ ...report.value, warning: stderrOf(result) }) : report;
}

export function restampedCount(share: Pick<ShareResult, "records">): number {
  const byApp = share.records.byApp;
  if (byApp === null) return 0;
  return Object.values(byApp).reduce((sum, counts) => sum + ("restamped" in counts ? counts.restamped : 0), 0);
}
