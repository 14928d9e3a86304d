// Where a message leads, and whether the action it asked for is already over.
import { isObject } from "../../bridge/guards";
import type { Result } from "../../bridge/result";
import { dispatchJobStatus } from "../../daemons/dispatch";
import type { DispatchJob } from "../../daemons/dispatch-types";
import type { NavigationIntent, ViewId } from "../../views/types";
import { sequenceStatus } from "../sequence/client";
import type { SequenceRun } from "../sequence/records";
import { isUnreadUserMessage, type Message } from "./message";

export type MessageRoute = { view: ViewId; intent?: NavigationIntent } | { view: "update"; version: string };

function refText(message: Message, key: string): string | null {
  const ref = message.sourceRef;
  if (!isObject(ref)) return null;
  const value = ref[key];
  return typeof value === "string" && value !== "" ? value : null;
}

const runLink = /^\/sequence\/run\/(.+)$/;
const row = (view: ViewId, id: string): MessageRoute => ({ view, intent: { kind: "row", id } });

export function messageTarget(message: Message): MessageRoute {
  const deepLink = typeof message.deepLink === "string" ? message.deepLink : "";
  const escalation = refText(message, "escalationId");
  if (message.sourceApp === "deputy" && escalation) return row("deputy", escalation);
  const runId = refText(message, "runId") ?? runLink.exec(deepLink)?.[1] ?? null;
  if (runId) return row("sequence", runId);
  const jobId = refText(message, "jobId");
  if (jobId) return row("dispatch", jobId);
  const version = refText(message, "updateVersion");
  if (version) return { view: "update", version };
  const memoryId = refText(message, "memoryId");
  if (memoryId) return row("memory", memoryId);
  if (deepLink === "/memory/review") return { view: "memory", intent: { kind: "review" } };
  if (deepLink === "/ideas") return { view: "ideas" };
  return row("messaging", message.id);
}

export interface StatusReaders {
  job: (id: string) => Promise<Result<DispatchJob>>;
  run: (id: string) => Promise<Result<SequenceRun>>;
}

export const statusReaders: StatusReaders = { job: dispatchJobStatus, run: sequenceStatus };

const finishedRun = new Set(["succeeded", "failed", "cancelled"]);
const finishedStep = new Set(["succeeded", "failed", "cancelled", "superseded"]);
const finishedJob = new Set(["success", "error", "crashed", "cancelled", "api_error"]);

/** Whether a message that asked the operator to act is about something already finished. */
export async function isStaleAcknowledgement(message: Message, readers: StatusReaders = statusReaders): Promise<boolean> {
  try {
    if (!isUnreadUserMessage(message) || (message.kind !== "human-ack" && message.requiresResponse !== true)) return false;
    const route = messageTarget(message);
    const id = "intent" in route && route.intent?.kind === "row" ? route.intent.id : null;
    if (id === null) return false;
    if (route.view === "sequence") {
      const run = await readers.run(id);
      if (!run.ok) return false;
      if (finishedRun.has(run.value.status)) return true;
      const stepRunId = isObject(message.sourceRef) ? message.sourceRef.stepRunId : undefined;
      if (typeof stepRunId !== "string") return false;
      const steps = Array.isArray(run.value.steps) ? run.value.steps : [];
      return steps.some((s) => isObject(s) && s.id === stepRunId && finishedStep.has(String(s.status)));
    }
    if (route.view === "dispatch") {
      const job = await readers.job(id);
      return job.ok && finishedJob.has(job.value.status);
    }
    return false;
  } catch (error) {
    console.error("[board] could not check acknowledgment notification owner", error);
    return false;
  }
}
