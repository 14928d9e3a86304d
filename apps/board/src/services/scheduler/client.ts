// The scheduler program's client: schedules, their fires and the state actions.
import type { CliResult } from "../../bridge/cli-result";
import { hasBooleans, hasNumbers, hasStrings, isObject, withoutMistyped } from "../../bridge/guards";
import { parseLastJsonLine } from "../../bridge/report";
import { decodeCliReport, decodeCliReportArray } from "../../cli/report";
import { failWith, ok, type Result } from "../../bridge/result";
import { refuseOperands } from "../../cli/operands";
import { textsTooLong } from "../argument-limit";
import { cliRunner, exitFailureText, stderrOf } from "../runner";
import { flagWhenGiven } from "../stdout-report";
import type { WorkerRunPayload } from "../workers/worker-run";

export interface Schedule {
  id: string;
  caller: string;
  kind: string;
  status: string;
  priority: number;
  payload: Record<string, unknown>;
  label?: string;
  name?: string | null;
  cronExpr?: string | null;
  timezone?: string | null;
  intervalMs?: number | null;
  runAt?: string | null;
  owner?: string;
  contextId?: string | null;
  projectId?: string | null;
  overlapPolicy?: string;
  misfirePolicy?: string;
  nextFireAt?: string | null;
  lastFireAt?: string | null;
  createdAt?: string;
  [member: string]: unknown;
}

export function isSchedule(v: unknown): v is Schedule {
  return hasStrings(v, "id", "caller", "kind", "status") && hasNumbers(v, "priority") && isObject(v.payload);
}

export interface ScheduleFire {
  id: string;
  scheduleId: string;
  firedAt: string;
  status: string;
  dispatchJobId?: string | null;
  sequenceRunId?: string | null;
  output?: string | null;
  terminalReason?: string | null;
  enqueueError?: string | null;
  [member: string]: unknown;
}

export function isScheduleFire(v: unknown): v is ScheduleFire {
  return hasStrings(v, "id", "scheduleId", "firedAt", "status");
}

// The members the views draw beyond the checks, by the type they draw them as.
const scheduleShown = {
  label: "string",
  name: "string",
  cronExpr: "string",
  timezone: "string",
  intervalMs: "number",
  runAt: "string",
  owner: "string",
  contextId: "string",
  projectId: "string",
  overlapPolicy: "string",
  misfirePolicy: "string",
  nextFireAt: "string",
  lastFireAt: "string",
  createdAt: "string",
} as const;
const fireShown = { dispatchJobId: "string", sequenceRunId: "string", output: "string", terminalReason: "string", enqueueError: "string" } as const;
const readableSchedule = (schedule: Schedule): Schedule => withoutMistyped(schedule, scheduleShown);

export type Trigger = { kind: "once"; at: string } | { kind: "cron"; cron: string; timezone?: string } | { kind: "interval"; every: string };

export type ScheduleTask =
  | { kind: "worker"; payload: WorkerRunPayload }
  | { kind: "sequence-start"; sequence: string; input: string; project?: string };

export type ScheduleAction = "pause" | "resume" | "disable" | "enable";

/** Fires shown of one schedule's history, newest first: each is one live-status read. */
export const fireHistoryLimit = 50;

/** The newest fires of a history, and how many it holds in all. */
export interface FireHistory {
  fires: ScheduleFire[];
  total: number;
}

const app = "scheduler";
const notFound = (id: string) => failWith(`schedule not found: ${id}`);

export function triggerArgs(trigger: Trigger): string[] {
  switch (trigger.kind) {
    case "once":
      return ["--at", trigger.at];
    case "cron":
      return ["--cron", trigger.cron, ...flagWhenGiven("--timezone", trigger.timezone)];
    case "interval":
      return ["--every", trigger.every];
  }
}

function lastJsonLine(run: CliResult): Result<unknown> {
  return parseLastJsonLine(run.stdout);
}

export async function schedulerList(filter: { status?: string; contextId?: string } = {}): Promise<Result<Schedule[]>> {
  const refused = refuseOperands({ "context id": filter.contextId });
  if (refused) return refused;
  const run = await cliRunner().runCli(app, ["list", ...flagWhenGiven("--status", filter.status), ...flagWhenGiven("--context", filter.contextId)]);
  if (run.code !== 0) return failWith(exitFailureText("scheduler list", run));
  const list = decodeCliReportArray(run, isSchedule, "scheduler list");
  return list.ok ? ok(list.value.map(readableSchedule)) : list;
}

/** The newest fires first, at most `fireHistoryLimit` of them. */
export function newestFires(fires: readonly ScheduleFire[]): ScheduleFire[] {
  return [...fires].sort((a, b) => (a.firedAt < b.firedAt ? 1 : a.firedAt > b.firedAt ? -1 : 0)).slice(0, fireHistoryLimit);
}

export async function schedulerHistory(id: string): Promise<Result<FireHistory>> {
  const refused = refuseOperands({ "schedule id": id });
  if (refused) return refused;
  const run = await cliRunner().runCli(app, ["history", id]);
  if (run.code === 67) return notFound(id);
  if (run.code !== 0) return failWith(exitFailureText("scheduler history", run));
  const fires = decodeCliReportArray(run, isScheduleFire, "scheduler history");
  return fires.ok ? ok({ fires: newestFires(fires.value.map((fire) => withoutMistyped(fire, fireShown))), total: fires.value.length }) : fires;
}

export async function schedulerTransition(action: ScheduleAction, id: string): Promise<Result<Schedule>> {
  const refused = refuseOperands({ "schedule id": id });
  if (refused) return refused;
  const run = await cliRunner().runCli(app, [action, id]);
  if (run.code === 67) return notFound(id);
  if (run.code !== 0) return failWith(exitFailureText(`scheduler ${action}`, run));
  const schedule = decodeCliReport(run, isSchedule, `scheduler ${action}`);
  return schedule.ok ? ok(readableSchedule(schedule.value)) : schedule;
}

export async function schedulerFire(id: string): Promise<Result<unknown>> {
  const refused = refuseOperands({ "schedule id": id });
  if (refused) return refused;
  const run = await cliRunner().runCli(app, ["fire", id]);
  if (run.code === 67) return notFound(id);
  if (run.code !== 0) return failWith(exitFailureText("scheduler fire", run));
  return lastJsonLine(run);
}

export async function schedulerDelete(id: string): Promise<Result<{ id: string; deleted: boolean }>> {
  const refused = refuseOperands({ "schedule id": id });
  if (refused) return refused;
  const run = await cliRunner().runCli(app, ["delete", id]);
  if (run.code === 67) return notFound(id);
  if (run.code !== 0) return failWith(exitFailureText("scheduler delete", run));
  return decodeCliReport(run, (v): v is { id: string; deleted: boolean } => hasStrings(v, "id") && hasBooleans(v, "deleted"), "scheduler delete");
}

export interface CreateSchedule {
  name?: string;
  caller?: string;
  priority?: number;
  overlap?: string;
  misfire?: string;
  contextId?: string | null;
  trigger: Trigger;
  task: ScheduleTask;
}

export function createArgs(request: CreateSchedule): string[] {
  const { task } = request;
  return [
    "schedule",
    "--caller",
    request.caller ?? "board",
    "--kind",
    task.kind,
    ...(request.name ? ["--name", request.name] : []),
    ...(request.priority !== undefined ? ["--priority", String(request.priority)] : []),
    ...flagWhenGiven("--overlap", request.overlap),
    ...flagWhenGiven("--misfire", request.misfire),
    ...flagWhenGiven("--context", request.contextId),
    ...(task.kind === "sequence-start"
      ? ["--sequence", task.sequence, "--input", task.input, ...flagWhenGiven("--project", task.project)]
      : []),
    ...triggerArgs(request.trigger),
  ];
}

const failureOrExit = (what: string, run: CliResult) => stderrOf(run) || `${what} failed (exit ${run.code})`;

export async function schedulerCreate(request: CreateSchedule): Promise<Result<unknown>> {
  const { task } = request;
  const refused = refuseOperands({
    "schedule name": request.name,
    caller: request.caller,
    "context id": request.contextId,
    sequence: task.kind === "sequence-start" ? task.sequence : null,
    "project id": task.kind === "sequence-start" ? task.project : null,
  });
  if (refused) return refused;
  const tooLong = textsTooLong({ "the name": request.name || undefined, "the run input": task.kind === "sequence-start" ? task.input : undefined });
  if (tooLong !== null) return failWith(tooLong);
  const args = createArgs(request);
  const run =
    request.task.kind === "worker"
      ? await cliRunner().runCliWithJsonFile(app, args, request.task.payload)
      : await cliRunner().runCli(app, args);
  if (run.code !== 0) return failWith(failureOrExit("scheduler schedule", run));
  return lastJsonLine(run);
}

export interface UpdateSchedule {
  name?: string;
  priority?: number;
  overlap?: string;
  misfire?: string;
  /** Left out when the operator did not change it, so the schedule keeps its own. */
  trigger?: Trigger;
}

export function updateArgs(id: string, request: UpdateSchedule): string[] {
  return [
    "update",
    id,
    ...(request.name ? ["--name", request.name] : []),
    ...(request.priority !== undefined ? ["--priority", String(request.priority)] : []),
    ...flagWhenGiven("--overlap", request.overlap),
    ...flagWhenGiven("--misfire", request.misfire),
    ...(request.trigger ? triggerArgs(request.trigger) : []),
  ];
}

export async function schedulerUpdate(id: string, request: UpdateSchedule): Promise<Result<unknown>> {
  const refused = refuseOperands({ "schedule id": id, "schedule name": request.name });
  if (refused) return refused;
  const tooLong = textsTooLong({ "the name": request.name || undefined });
  if (tooLong !== null) return failWith(tooLong);
  const run = await cliRunner().runCli(app, updateArgs(id, request));
  if (run.code === 67) return notFound(id);
  if (run.code !== 0) return failWith(failureOrExit("scheduler update", run));
  return lastJsonLine(run);
}
