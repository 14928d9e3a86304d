// The parts of the sequence records this client layer reads; the records
// themselves pass through untouched.
import { hasNumbers, hasStrings, isObject } from "../../bridge/guards";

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
  status: string;
  [member: string]: unknown;
}

export interface SequenceRun {
  id: string;
  status: string;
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
