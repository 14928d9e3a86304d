// The records the dispatch daemon exchanges, with their guards.
import { hasBooleans, hasNumbers, hasNumbersOrNull, hasStrings, hasStringsOrNull } from "../bridge/guards";

export type JobStatus = "queued" | "running" | "success" | "error" | "crashed" | "cancelled" | "api_error";

export interface JobUsage {
  totalCostUsd: number | null;
  inputTokens: number;
  outputTokens: number;
  cacheCreationTokens: number;
  cacheReadTokens: number;
}

// A job as the daemon reports it; fields beyond the guarded ones pass through unchecked.
export interface DispatchJob {
  id: string;
  // A JobStatus; any text is accepted.
  status: string;
  reroute?: { from: string; to: string; reason: string } | null;
  pushHandle?: { kind: "claude-messaging-socket"; path: string } | null;
  sessionStartInbox?: boolean;
  shellAllow?: boolean;
  shellAllowFingerprint?: string | null;
  caller?: string;
  priority?: number;
  queuedAt?: string;
  startedAt?: string | null;
  durationMs?: number | null;
  projectId?: string;
  contextId?: string;
  deferralReason?: string | null;
  force?: boolean;
  cancelRequested?: boolean;
  conflictOverride?: boolean;
  usage?: JobUsage | null;
  numTurns?: number | null;
  costSource?: string;
  toolMix?: Record<string, number> | null;
  [field: string]: unknown;
}

const absentOr = (value: unknown, test: (v: unknown) => boolean) => value === undefined || test(value);
const isBool = (v: unknown) => typeof v === "boolean";

export function isDispatchJob(value: unknown): value is DispatchJob {
  if (!hasStrings(value, "id", "status")) return false;
  const job = value as Record<string, unknown>;
  return (
    absentOr(job.reroute, (r) => r === null || hasStrings(r, "from", "to", "reason")) &&
    absentOr(
      job.pushHandle,
      (p) => p === null || (hasStrings(p, "kind", "path") && p.kind === "claude-messaging-socket" && p.path !== ""),
    ) &&
    absentOr(job.sessionStartInbox, isBool) &&
    absentOr(job.shellAllow, isBool) &&
    absentOr(job.shellAllowFingerprint, (f) => f === null || typeof f === "string")
  );
}

// The unchecked members the views draw, by the type they draw them as.
const shownMembers = {
  caller: "string",
  queuedAt: "string",
  projectId: "string",
  contextId: "string",
  priority: "number",
} as const;

/** A checked job with the members the views draw beyond the check: one of another type counts as absent. */
export function readableJob(job: DispatchJob): DispatchJob {
  const readable: DispatchJob = { ...job };
  for (const [key, type] of Object.entries(shownMembers)) if (key in job && typeof job[key] !== type) delete readable[key];
  return readable;
}

export interface DispatchHealth {
  running: boolean;
  pid: number | null;
  backendPid: number | null;
  circuit?: { open: boolean; openUntil: string | null; reopensInMs: number | null };
  admissionPaused?: boolean;
}

export function isDispatchHealth(value: unknown): value is DispatchHealth {
  if (!hasBooleans(value, "running") || !hasNumbersOrNull(value, "pid", "backendPid")) return false;
  const health = value as Record<string, unknown>;
  const circuit = health.circuit;
  return (
    absentOr(
      circuit,
      (c) =>
        hasBooleans(c, "open") && hasStringsOrNull(c, "openUntil") && hasNumbersOrNull(c, "reopensInMs"),
    ) && absentOr(health.admissionPaused, isBool)
  );
}

// One event of a job's worker; members beyond these are read by type.
export interface WorkerEvent {
  seq: number;
  type: string;
  t: string;
  [member: string]: unknown;
}

export function isWorkerEvent(value: unknown): value is WorkerEvent {
  return hasStrings(value, "type", "t") && hasNumbers(value, "seq");
}

export interface EnqueueOptions {
  caller?: string;
  callerJobId?: string;
  priority?: number;
  plannedDependents?: number;
  force?: boolean;
  socket?: string;
  contextId?: string;
}

export type SessionState = "live" | "evicted" | "crashed" | "closed";

export interface HeldSession {
  sessionId: string;
  state: SessionState;
  turns: number;
  resumeSessionId: string | null;
}

const sessionStates: readonly string[] = ["live", "evicted", "crashed", "closed"];

export function isHeldSession(value: unknown): value is HeldSession {
  return (
    hasStrings(value, "sessionId", "state") &&
    sessionStates.includes(value.state) &&
    hasNumbers(value, "turns") &&
    hasStringsOrNull(value, "resumeSessionId")
  );
}

export type SessionErrorReason = "evicted" | "crashed" | "closed" | "handing-off" | "reconnecting";
export const sessionErrorReasons: readonly SessionErrorReason[] = [
  "evicted",
  "crashed",
  "closed",
  "handing-off",
  "reconnecting",
];

export interface SessionError {
  // The HTTP status; 0 when no daemon answered.
  status: number;
  message: string;
  reason?: SessionErrorReason;
  resumeSessionId?: string | null;
  exitCode?: number | null;
  tail?: string;
}

export const jobStatusClasses: Readonly<Record<JobStatus, string>> = {
  queued: "text-text-muted",
  running: "text-yellow",
  success: "text-green",
  error: "text-red",
  crashed: "text-red",
  cancelled: "text-text-dim",
  api_error: "text-red",
};
