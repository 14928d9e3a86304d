// Pure rules of the run detail's worker and deputy blocks: which job is live,
// where a message to the worker goes, an escalated park, and deputy lines.
import type { RelayMessage } from "../../services/relay/client";
import type { Message } from "../../services/messaging/message";
import { terminalRunStatuses, type SequenceRun, type StepRun } from "../../services/sequence/records";
import { isPlainObject } from "../../forms/schema-rules";
import { questionsOfArtifacts } from "../../forms/questions";
import { ackedByText } from "./step-model";
import { stepsOf } from "./model";

const jobIdOf = (s: StepRun): string | null => (typeof s.dispatchJobId === "string" && s.dispatchJobId !== "" ? s.dispatchJobId : null);

/** The newest step run that is dispatched or running and has a job. */
export function liveWorkerStep(run: SequenceRun): { jobId: string; stepName: string } | null {
  const live = stepsOf(run).findLast((s) => (s.status === "dispatched" || s.status === "running") && jobIdOf(s) !== null);
  return live ? { jobId: jobIdOf(live)!, stepName: live.stepName } : null;
}

/** A park the daemon raised after repeated failures: no questions, and a retry action on offer. */
export function isEscalatedPark(message: Message | null): boolean {
  if (message === null || !isPlainObject(message.payload)) return false;
  const { artifacts, actions } = message.payload;
  if (questionsOfArtifacts(artifacts).length > 0) return false;
  return Array.isArray(actions) && actions.some((a) => isPlainObject(a) && isPlainObject(a.payload) && a.payload.action === "retry");
}

export type WorkerMessageTarget =
  | { kind: "live"; jobId: string; stepName: string }
  | { kind: "carry"; jobId: string; stepName: string }
  | { kind: "none"; reason: string };

export const finishedRunReason = "This run has finished; no worker is left to read a message.";
export const noWorkerYetReason = "No worker step has started yet; there is no job to send to.";
export const escalatedParkReason =
  "This worker step is parked by escalation and no earlier worker job can hold a message; release it with retry --force, then message the new attempt.";

export function workerMessageTarget(run: SequenceRun, escalated: boolean): WorkerMessageTarget {
  if (terminalRunStatuses.has(run.status)) return { kind: "none", reason: finishedRunReason };
  const live = liveWorkerStep(run);
  if (live !== null) return { kind: "live", ...live };
  const steps = stepsOf(run);
  let at = steps.findLastIndex((s) => jobIdOf(s) !== null);
  if (at < 0) return { kind: "none", reason: noWorkerYetReason };
  if (escalated && steps[at]!.status === "awaiting-human") {
    at = steps.slice(0, at).findLastIndex((s) => jobIdOf(s) !== null);
    if (at < 0) return { kind: "none", reason: escalatedParkReason };
  }
  const step = steps[at]!;
  return { kind: "carry", jobId: jobIdOf(step)!, stepName: step.stepName };
}

export function workerMessageHint(target: WorkerMessageTarget): string {
  switch (target.kind) {
    case "live":
      return `Sends an instruction to the running ${target.stepName} worker.`;
    case "carry":
      return "No worker is running. This will be queued and handed to the next worker step when it starts.";
    case "none":
      return target.reason;
  }
}

/** The state an inbox line shows: a pending message carried to a later job reads "forwarded". */
export function inboxStateText(message: RelayMessage): string {
  return message.status === "pending" && typeof message.forwardedToJobId === "string" && message.forwardedToJobId !== "" ? "forwarded" : message.status;
}

/** Decision ids of the step runs a deputy acknowledged, in step order. */
export function deputyDecisionIds(run: SequenceRun): string[] {
  const ids: string[] = [];
  for (const s of stepsOf(run)) {
    const acked = s.ackedBy as { kind?: unknown; decisionId?: unknown } | undefined;
    if (ackedByText(acked) !== null && acked?.kind === "deputy" && typeof acked.decisionId === "string") ids.push(acked.decisionId);
  }
  return ids;
}

export type DeputyDecisionRead =
  | { kind: "unread" }
  | { kind: "read"; verdict: string; reasoning: string }
  | { kind: "failed"; error: string };

export function deputyDecisionLine(id: string, read: DeputyDecisionRead): string {
  switch (read.kind) {
    case "unread":
      return `Decided by Deputy (decision ${id.slice(0, 8)})`;
    case "read":
      return `Decided by Deputy: ${read.verdict} because ${read.reasoning}`;
    case "failed":
      return `Decided by Deputy (decision ${id.slice(0, 8)}), ledger unavailable`;
  }
}
