// The ideas program's client: the backlog's rows, the operator's actions on
// them, triage, verification sweeps and the two grouping reports.
import type { CliResult } from "../../bridge/cli-result";
import { parseLastJsonLine, unrecognisedReportText } from "../../bridge/report";
import { failWith, ok, type Result } from "../../bridge/result";
import { reportUnrecognisedReport } from "../../telemetry/reporters";
import { readEntriesInSlices, type EntryPage } from "../../utils/entries";
import { inSlices, stopWalk } from "../../utils/slices";
import { argumentTooLong } from "../argument-limit";
import { refuseOperands } from "../../cli/operands";
import { cliRunner, stderrOrExitText } from "../runner";
import { flagWhenGiven, readStdoutReport } from "../stdout-report";
import {
  categoriesReportGuard,
  type GroupingReportGuard,
  isIdea,
  readableIdea,
  subsystemsReportGuard,
  isTriageReport,
  isVerifySweepReport,
  type GroupingFilter,
  type Idea,
  type IdeaCategoriesReport,
  type IdeaListFilter,
  type IdeaPatch,
  type IdeaSubsystemsReport,
  type NewIdea,
  type TriageReport,
  type VerifySweepReport,
} from "./records";

const app = "ideas";
const isList = (v: unknown): v is unknown[] => Array.isArray(v);
const run = (args: readonly string[], contextId?: string) =>
  cliRunner().runCli(app, args, contextId === undefined ? {} : { contextId });

const lastLine = (result: CliResult): Result<unknown> => parseLastJsonLine(result.stdout);

/** Runs a verb on one idea; exit 67 means the idea is gone, other failures carry the program's words. */
async function onIdea(id: string, args: readonly string[], what: string): Promise<Result<unknown>> {
  return refuseOperands({ "idea id": id }) ?? idAction(await run(args), id, what);
}

function idAction(result: CliResult, id: string, what: string): Result<unknown> {
  if (result.code === 0) return lastLine(result);
  if (result.code === 67) return failWith(`idea not found: ${id}`);
  return failWith(stderrOrExitText(what, result));
}

export const isIdeaNotFound = (error: Error, id: string): boolean => error.message === `idea not found: ${id}`;

const decimal = (n: number) => String(n);

export function ideasAddArgs(idea: NewIdea): string[] {
  const args = ["add", "--prompt", idea.prompt, "--kind", idea.kind];
  if (idea.files && idea.files.length > 0) args.push("--files", idea.files.join(","));
  if (idea.scope === "project" && idea.project) args.push("--scope", "project", "--project", idea.project);
  else args.push("--scope", "global");
  if (idea.impact !== undefined) args.push("--impact", decimal(idea.impact));
  if (idea.effort !== undefined) args.push("--effort", decimal(idea.effort));
  return args;
}

export async function ideasAdd(idea: NewIdea, options: { contextId?: string } = {}): Promise<Result<unknown>> {
  const refused = argumentTooLong("The prompt", idea.prompt) ?? argumentTooLong("The file list", (idea.files ?? []).join(","));
  if (refused !== null) return failWith(refused);
  const badOperand = refuseOperands({ "project id": idea.project }, { file: idea.files ?? [] });
  if (badOperand) return badOperand;
  const result = await run(ideasAddArgs(idea), options.contextId);
  if (result.code !== 0) return failWith(stderrOrExitText("ideas add", result));
  return lastLine(result);
}

export function ideasUpdateArgs(id: string, patch: IdeaPatch): string[] {
  const args = ["update", id, ...flagWhenGiven("--prompt", patch.prompt)];
  for (const axis of ["impact", "effort"] as const) {
    const value = patch[axis];
    if (value === null) args.push(`--clear-${axis}`);
    else if (typeof value === "number") args.push(`--${axis}`, decimal(value));
  }
  return args;
}

export async function ideasUpdate(id: string, patch: IdeaPatch): Promise<Result<unknown>> {
  const refused = patch.prompt === undefined ? null : argumentTooLong("The prompt", patch.prompt);
  if (refused !== null) return failWith(refused);
  return onIdea(id, ideasUpdateArgs(id, patch), "ideas update");
}

export function ideasListArgs(filter: IdeaListFilter): string[] {
  const args = [
    "list",
    ...flagWhenGiven("--scope", filter.scope),
    ...flagWhenGiven("--kind", filter.kind),
    ...flagWhenGiven("--project", filter.project),
    ...flagWhenGiven("--status", filter.status),
  ];
  if (filter.hasFiles === true) args.push("--has-files");
  else if (filter.hasFiles === false) args.push("--no-files");
  args.push(...flagWhenGiven("--origin", filter.originId));
  if (filter.pinnedOnly) args.push("--pinned");
  args.push(...flagWhenGiven("--context", filter.contextId));
  return args;
}

/** The rows entry by entry: an idea the view cannot draw is left out and counted; a report that is not a list is refused. */
export async function ideasList(filter: IdeaListFilter = {}): Promise<Result<EntryPage<Idea>>> {
  const refused = refuseOperands({ "project id": filter.project, "origin id": filter.originId, "context id": filter.contextId });
  if (refused) return refused;
  const report = await cliRunner().runCliChecked(app, ideasListArgs(filter), isList, "ideas list");
  return report.ok ? ok(await readEntriesInSlices(report.value, isIdea, readableIdea)) : report;
}

export async function ideasDismiss(id: string): Promise<Result<unknown>> {
  return onIdea(id, ["dismiss", id], "ideas dismiss");
}

export async function ideasPin(id: string): Promise<Result<unknown>> {
  return onIdea(id, ["pin", id], "ideas pin");
}

export async function ideasUnpin(id: string): Promise<Result<unknown>> {
  return onIdea(id, ["unpin", id], "ideas unpin");
}

export async function ideasPromote(id: string, task?: string): Promise<Result<unknown>> {
  return onIdea(id, ["promote", id, ...flagWhenGiven("--task", task)], "ideas promote");
}

export async function ideasTriage(options: { dryRun?: boolean } = {}): Promise<Result<TriageReport>> {
  const result = await run(["triage", ...(options.dryRun ? ["--dry-run"] : [])]);
  return readStdoutReport(result, isTriageReport, "ideas triage", () => null);
}

export interface SweepOptions {
  maxIdeas?: number;
  maxRuns?: number;
  dryRun?: boolean;
}

export function ideasVerifySweepArgs(ids: readonly string[], options: SweepOptions): string[] {
  const args = ["verify-sweep", "--ids", ids.join(",")];
  if (options.maxIdeas !== undefined) args.push("--max-ideas", String(options.maxIdeas));
  if (options.maxRuns !== undefined) args.push("--max-runs", String(options.maxRuns));
  if (options.dryRun) args.push("--dry-run");
  return args;
}

export async function ideasVerifySweep(ids: readonly string[], options: SweepOptions = {}): Promise<Result<VerifySweepReport>> {
  const refused = argumentTooLong("The idea list", ids.join(","));
  if (refused !== null) return failWith(refused);
  const badId = refuseOperands({}, { "idea id": ids });
  if (badId) return badId;
  const result = await run(ideasVerifySweepArgs(ids, options));
  return readStdoutReport(result, isVerifySweepReport, "ideas verify-sweep", () => null);
}

export function groupingArgs(command: "subsystems" | "categories", filter: GroupingFilter): string[] {
  return [
    command,
    ...flagWhenGiven("--scope", filter.scope),
    ...flagWhenGiven("--kind", filter.kind),
    ...flagWhenGiven("--project", filter.project),
    ...flagWhenGiven("--status", filter.status),
  ];
}

// A grouping report holds every idea of the slice: the ideas are checked in
// slices, the page drawing between them; one that fails refuses the report.
async function groupingReport<T extends { ideas: readonly unknown[] }>(args: string[], guard: GroupingReportGuard<T>, label: string): Promise<Result<T>> {
  const report = await cliRunner().runCliJson(app, args);
  if (!report.ok) return report;
  const { value } = report;
  if (guard.head(value) && (await inSlices(value.ideas, (idea) => (guard.idea(idea) ? idea : stopWalk))) !== null) return ok(value);
  const message = unrecognisedReportText(label);
  reportUnrecognisedReport(label, message);
  return failWith(message);
}

export async function ideasSubsystems(filter: GroupingFilter = {}): Promise<Result<IdeaSubsystemsReport>> {
  const refused = refuseOperands({ "project id": filter.project });
  if (refused) return refused;
  return groupingReport(groupingArgs("subsystems", filter), subsystemsReportGuard, "ideas subsystems");
}

export async function ideasCategories(filter: GroupingFilter = {}): Promise<Result<IdeaCategoriesReport>> {
  const refused = refuseOperands({ "project id": filter.project });
  if (refused) return refused;
  return groupingReport(groupingArgs("categories", filter), categoriesReportGuard, "ideas categories");
}
