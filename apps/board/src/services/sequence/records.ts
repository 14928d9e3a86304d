// The parts of the sequence records this client layer reads; the records
// themselves pass through untouched.
import { hasNumbers, hasStrings, isObject } from "../../bridge/guards";
import { readEntries, readEntriesInSlices } from "../../utils/entries";

export type RunStatus = "blocked" | "queued" | "running" | "paused" | "succeeded" | "failed" | "cancelled";

export const runStatuses: readonly RunStatus[] = ["blocked", "queued", "running", "paused", "succeeded", "failed", "cancelled"];
export const terminalRunStatuses: ReadonlySet<string> = new Set<RunStatus>(["succeeded", "failed", "cancelled"]);

export interface SequenceSpec {
  name: string;
  entry: string;
  parallelism: string;
  version: number;
  steps: unknown[];
  [member: string]: unknown;
}

export interface StepRun {
  id: string;
  stepName: string;
  status: string;
  /** Set on the stand-in for a step run the program printed without its keys. */
  unreadable?: true;
  [member: string]: unknown;
}

export interface SequenceRun {
  id: string;
  status: string;
  costUsd?: unknown;
  usage?: unknown;
  steps?: StepRun[];
  [member: string]: unknown;
}

export function isSequenceSpec(value: unknown): value is SequenceSpec {
  return (
    hasStrings(value, "name", "entry", "parallelism") && hasNumbers(value, "version") && Array.isArray(value.steps)
  );
}

export function isStartedRun(value: unknown): value is { id: string } {
  return isObject(value) && typeof value.id === "string";
}

const isStepRunShape = (v: unknown): v is StepRun => hasStrings(v, "id", "stepName", "status");

/** What stands in the timeline for a step run that lacks its id, step name or status. */
export const unreadableStepRun = (): StepRun => ({ id: "", stepName: "", status: "unreadable", unreadable: true });

/** A run the views can draw: an id, a status, a sequence name and, when present, a list of steps. */
export function isSequenceRun(value: unknown): value is SequenceRun {
  if (!hasStrings(value, "id", "status", "sequenceName")) return false;
  return value.steps === undefined || Array.isArray(value.steps);
}

/** The run with each step run that lacks its keys replaced, in its place, by the unreadable stand-in. */
export function withReadableSteps(run: SequenceRun): SequenceRun {
  const steps: unknown[] | undefined = run.steps;
  if (steps === undefined || steps.every(isStepRunShape)) return run;
  return { ...run, steps: steps.map((s) => (isStepRunShape(s) ? s : unreadableStepRun())) };
}

export interface RunPage {
  runs: SequenceRun[];
  /** Entries of the list that were not runs the views can draw; they are left out. */
  unreadable: number;
}

export function readRunList(entries: readonly unknown[]): RunPage {
  const page = readEntries(entries, isSequenceRun, withReadableSteps);
  return { runs: page.entries, unreadable: page.unreadable };
}

/** `readRunList` in slices, for a whole list. */
export async function readRunListInSlices(entries: readonly unknown[]): Promise<RunPage> {
  const page = await readEntriesInSlices(entries, isSequenceRun, withReadableSteps);
  return { runs: page.entries, unreadable: page.unreadable };
}

export function isRunActive(status: string): boolean {
  return status === "queued" || status === "running";
}

export const RUN_STATUS_CLASSES: Readonly<Record<RunStatus, string>> = {
  blocked: "text-text-muted",
  queued: "text-text-muted",
  running: "text-yellow",
  paused: "text-blue",
  succeeded: "text-green",
  failed: "text-red",
  cancelled: "text-text-dim",
};

export const runStatusClass = (status: string): string => RUN_STATUS_CLASSES[status as RunStatus] ?? "text-text-muted";

interface NamedStep {
  name?: unknown;
  kind?: unknown;
}

const specSteps = (spec: SequenceSpec): NamedStep[] => spec.steps.filter(isObject) as NamedStep[];

export function hasNoEntryStep(spec: SequenceSpec): boolean {
  return !specSteps(spec).some((s) => s.name === spec.entry);
}

export function startsWithWorker(spec: SequenceSpec): boolean {
  return specSteps(spec).find((s) => s.name === spec.entry)?.kind === "worker";
}

export function firstGateStep(spec: SequenceSpec): string | null {
  const gate = specSteps(spec).find((s) => s.kind === "human");
  return typeof gate?.name === "string" ? gate.name : null;
}

const counted = (n: number, noun: string) => `${n} ${noun}${n === 1 ? "" : "s"}`;

export function specSummary(spec: SequenceSpec): string {
  const steps = specSteps(spec);
  const workers = steps.filter((s) => s.kind === "worker").length;
  const gate = firstGateStep(spec);
  const parts = [counted(spec.steps.length, "step")];
  if (workers > 0) parts.push(counted(workers, "worker"));
  if (gate !== null) parts.push(`gate at ${gate}`);
  return parts.join(" · ");
}

export function keepIfListed(name: string, specs: readonly SequenceSpec[]): string {
  return specs.some((s) => s.name === name) ? name : "";
}
