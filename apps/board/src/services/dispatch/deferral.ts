// Why a queued dispatch job waits, and what the dispatch view may do about it.
import { hasStrings, isObject } from "../../bridge/guards";
import type { DispatchJob } from "../../daemons/dispatch-types";

export type DeferralReason =
  | { kind: "slots-full" }
  | { kind: "file-conflict"; conflictingJobId: string }
  | { kind: "run-conflict"; conflictingRunId: string }
  | { kind: "dirty-repo"; root: string }
  | { kind: "budget"; provider: string | null; budget?: "included" | "paid" }
  | { kind: "route-held"; providers: string[]; resetsAt: string | null }
  | { kind: "circuit-open" }
  | { kind: "admission-paused" };

export interface Deferral {
  reason: DeferralReason;
  label: string;
}

const parsesAsDate = (text: string) => !Number.isNaN(new Date(text).getTime());

function routeHeld(argument: string): Deferral | null {
  const fields = argument.split(" ");
  if (fields.length !== 2) return null;
  const [reset = "", names = ""] = fields;
  if (reset === "" || names === "") return null;
  if (reset !== "-" && !parsesAsDate(reset)) return null;
  const providers = names.split(",");
  if (providers.some((p) => p === "")) return null;
  const resetsAt = reset === "-" ? null : reset;
  const tail = resetsAt === null ? "; no reset time was reported" : `; the earliest window resets at ${resetsAt}`;
  return {
    reason: { kind: "route-held", providers, resetsAt },
    label: `No harness this job may run on (${providers.join(", ")}) has a usage reading under the admission threshold${tail}`,
  };
}

/** The deferral of a wire text, or null when the text names nothing this board knows. */
export function parseDeferral(wire: string): Deferral | null {
  const text = wire.trim();
  if (text === "") return null;
  const blank = text.indexOf(" ");
  const keyword = blank < 0 ? text : text.slice(0, blank);
  const argument = blank < 0 ? null : text.slice(blank + 1);
  const bare = (deferral: Deferral): Deferral | null => (argument === null ? deferral : null);
  const needs = (make: (arg: string) => Deferral | null): Deferral | null =>
    argument === null || argument === "" ? null : make(argument);
  switch (keyword) {
    case "slots-full":
      return bare({ reason: { kind: "slots-full" }, label: "All concurrency slots are in use" });
    case "circuit-open":
      return bare({ reason: { kind: "circuit-open" }, label: "Provider circuit open, deferring all claims until it resets" });
    case "admission-paused":
      return bare({
        reason: { kind: "admission-paused" },
        label: "Admission is paused: the daemon claims nothing until it is resumed",
      });
    case "file-conflict":
      return needs((id) => ({
        reason: { kind: "file-conflict", conflictingJobId: id },
        label: `Predicted file changes overlap running job ${id}`,
      }));
    case "run-conflict":
      return needs((id) => ({
        reason: { kind: "run-conflict", conflictingRunId: id },
        label: `Waiting on sequence run ${id}, whose predicted or actual changes overlap`,
      }));
    case "dirty-repo":
      return needs((root) => ({
        reason: { kind: "dirty-repo", root },
        label: `Repository has uncommitted changes at ${root}`,
      }));
    case "budget":
      if (argument === null)
        return {
          reason: { kind: "budget", provider: null },
          label: "Usage window reached the admission threshold: new spawns resume when it resets",
        };
      return needs((p) => ({
        reason: { kind: "budget", provider: p },
        label: `The ${p} usage window reached the admission threshold: ${p} spawns resume when it resets`,
      }));
    case "budget-included":
      return needs((p) => ({
        reason: { kind: "budget", provider: p, budget: "included" },
        label: `The ${p} included allowance reached the admission threshold`,
      }));
    case "budget-paid":
      return needs((p) => ({
        reason: { kind: "budget", provider: p, budget: "paid" },
        label: `The ${p} paid usage reached the admission threshold`,
      }));
    case "route-held":
      return needs(routeHeld);
    default:
      return null;
  }
}

function queuedDeferral(job: DispatchJob): Deferral | null {
  if (job.status !== "queued" || typeof job.deferralReason !== "string") return null;
  return parseDeferral(job.deferralReason);
}

export function deferralOf(job: DispatchJob): string | null {
  return queuedDeferral(job)?.label ?? null;
}

export function conflictingIdOf(job: DispatchJob): string | null {
  const reason = queuedDeferral(job)?.reason;
  if (reason?.kind === "file-conflict") return reason.conflictingJobId;
  if (reason?.kind === "run-conflict") return reason.conflictingRunId;
  return null;
}

export type JobHolder = {
  holderId: string;
  holderKind: "job" | "session" | "run";
  domain?: string;
} & ({ kind: "whole-directory" } | { kind: "paths"; paths: string[] });

const holderKinds: readonly unknown[] = ["job", "session", "run"];

export function asJobHolder(value: unknown): JobHolder | null {
  if (!hasStrings(value, "holderId") || !holderKinds.includes(value.holderKind)) return null;
  if (value.kind === "whole-directory") return value as unknown as JobHolder;
  const paths = value.paths;
  if (value.kind === "paths" && Array.isArray(paths) && paths.length > 0 && paths.every((p) => typeof p === "string"))
    return value as unknown as JobHolder;
  return null;
}

export function isPrintMode(payload: unknown): boolean {
  return isObject(payload) && payload.executionMode === "print";
}

export function isForceable(job: DispatchJob): boolean {
  return job.status === "queued" && !job.force && !job.cancelRequested;
}

/** The holder whose logical path overlap the operator may override for this job, or null. */
export function overridableConflict(job: DispatchJob, holder: JobHolder | null): JobHolder | null {
  const id = conflictingIdOf(job);
  if (id === null || holder === null || holder.holderId !== id) return null;
  if (job.conflictOverride === true || job.cancelRequested) return null;
  return holder.domain === "logical" && holder.kind === "paths" ? holder : null;
}
