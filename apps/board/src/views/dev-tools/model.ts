// The developer tools' pure parts: admission texts, the restart walk and its
// outcomes, the rebuild log and the command output.
import type { CliResult } from "../../bridge/cli-result";
import { errorMessage, type Result } from "../../bridge/result";
import type { CliStreamEvent } from "../../cli/spawn";
import type { DispatchHealth } from "../../daemons/dispatch-types";
import type { ForemanRestartResult } from "../../services/foreman/client";
import { maintenanceLease, maintenanceOf, serviceSummary, type ForemanStatus } from "../../services/foreman/report";

export function admissionText(health: DispatchHealth | null): string {
  if (health === null) return "Dispatch health could not be read.";
  if (health.admissionPaused === undefined) return "This daemon does not report admission state. It is too old to say either way.";
  if (health.admissionPaused) return "Admission is paused. Nothing queued is being claimed; in-flight jobs are finishing.";
  return "Admitting normally. Queued jobs are being claimed as slots free up.";
}

export function toggleResultText(result: Result<{ admissionPaused: boolean; maxConcurrent: number }>): string {
  if (!result.ok) return `Failed: ${result.error.message}`;
  const state = result.value.admissionPaused ? "Admission paused" : "Admission resumed";
  return `${state}, maxConcurrent ${result.value.maxConcurrent} (unchanged).`;
}

export function staleServices(status: ForemanStatus): string[] {
  return status.kind === "ready" ? serviceSummary(status.report).staleCode : [];
}

export function staleHint(status: ForemanStatus, now: number = Date.now()): string | null {
  if (status.kind === "loading") return "Reading foreman status…";
  if (status.kind === "error") return `Foreman status could not be read: ${status.message}`;
  const lease = maintenanceLease(maintenanceOf(status.report), now);
  if (lease.kind === "reconciling") return lease.label;
  if (serviceSummary(status.report).staleCode.length === 0) return "No service is running stale code.";
  return null;
}

export type RestartOutcome =
  | { service: string; kind: "restarted" }
  | { service: string; kind: "covered"; by: string }
  | { service: string; kind: "queued"; waiting: string | null; alreadyQueued: boolean }
  | { service: string; kind: "failed"; message: string };

/** Restarts the services one at a time; a service another restart already covered is not restarted again. */
export async function restartStaleServices(
  services: readonly string[],
  restart: (service: string) => Promise<Result<ForemanRestartResult>>,
  onOutcome: (outcome: RestartOutcome) => void,
): Promise<void> {
  const coveredBy = new Map<string, string>();
  for (const service of services) {
    const by = coveredBy.get(service);
    if (by !== undefined) {
      onOutcome({ service, kind: "covered", by });
      continue;
    }
    let outcome: RestartOutcome;
    try {
      const result = await restart(service);
      if (!result.ok) outcome = { service, kind: "failed", message: result.error.message };
      else if ("queued" in result.value)
        outcome = { service, kind: "queued", waiting: result.value.intent.waiting?.reason ?? null, alreadyQueued: result.value.alreadyQueued };
      else {
        const failed = [...result.value.down.failed, ...result.value.up.failed];
        if (failed.length > 0) outcome = { service, kind: "failed", message: failed.map((f) => `${f.name}: ${f.detail}`).join("; ") };
        else {
          outcome = { service, kind: "restarted" };
          for (const other of result.value.affected) if (other !== service && !coveredBy.has(other)) coveredBy.set(other, service);
        }
      }
    } catch (error) {
      outcome = { service, kind: "failed", message: errorMessage(error) };
    }
    onOutcome(outcome);
  }
}

export type OutcomeTone = "dim" | "green" | "yellow" | "red";

export function outcomeText(outcome: RestartOutcome | undefined): { text: string; tone: OutcomeTone } {
  if (!outcome) return { text: "waiting", tone: "dim" };
  switch (outcome.kind) {
    case "restarted":
      return { text: "restarted", tone: "green" };
    case "covered":
      return { text: `restarted with ${outcome.by}`, tone: "green" };
    case "queued": {
      const base = outcome.waiting === null ? "queued for the supervisor" : `queued until its workers finish: ${outcome.waiting}`;
      return { text: `${base}${outcome.alreadyQueued ? " (already queued)" : ""}`, tone: "yellow" };
    }
    case "failed":
      return { text: `failed: ${outcome.message}`, tone: "red" };
  }
}

export const rebuildLogLimit = 400;

export interface RebuildLog {
  lines: string[];
  phase: "running" | "succeeded" | "failed";
}

export function appendRebuildEvent(log: RebuildLog, event: CliStreamEvent): RebuildLog {
  const next: RebuildLog =
    event.kind === "close"
      ? {
          lines: [...log.lines, `exited with code ${event.code === null ? "signalled" : event.code}`],
          phase: event.code === 0 ? "succeeded" : "failed",
        }
      : { lines: [...log.lines, event.line], phase: log.phase };
  return next.lines.length > rebuildLogLimit ? { ...next, lines: next.lines.slice(-rebuildLogLimit) } : next;
}

export function commandOutputHead(dryRun: boolean, out: CliResult): string {
  return `${dryRun ? "dry run" : "install"}, ${out.code === null ? "signalled" : `exit ${out.code}`}`;
}

export function commandOutputText(out: CliResult): string {
  const text = [out.stdout.trimEnd(), out.stderr.trimEnd()].filter((t) => t !== "").join("\n");
  return text === "" ? "The command printed nothing." : text;
}
