// What the foreman view shows, as pure functions of the report and the last outcome.
import type { ForemanDownResult, ForemanRestartResult, ForemanUpResult, UnownedService } from "../../services/foreman/client";
import { supervisorStalePill } from "../../services/foreman/pills";
import {
  maintenanceLease,
  maintenanceOf,
  serviceSummary,
  type ForemanReport,
  type ForemanSupervisor,
  type LeaseState,
  type PendingRestart,
} from "../../services/foreman/report";

export type RestartDone = Exclude<ForemanRestartResult, { queued: true }>;
export type RestartQueued = Extract<ForemanRestartResult, { queued: true }>;

export type ForemanOutcome =
  | { action: "error"; label: string; message: string }
  | { action: "up"; report: ForemanUpResult }
  | { action: "down"; report: ForemanDownResult }
  | { action: "restart"; report: RestartDone }
  | { action: "queued"; report: RestartQueued };

export type ActionId =
  | "up"
  | "down"
  | "restart"
  | `restart:${string}`
  | "supervisor:stop"
  | "supervisor:start"
  | "supervisor:restart";

export function restartOutcome(report: ForemanRestartResult): ForemanOutcome {
  return "queued" in report && report.queued === true ? { action: "queued", report } : { action: "restart", report: report as RestartDone };
}

/** "<n> <word>" for each non-zero count, or "nothing to do". */
export function countsText(counts: readonly (readonly [number, string])[]): string {
  const parts = counts.filter(([n]) => n > 0).map(([n, word]) => `${n} ${word}`);
  return parts.length === 0 ? "nothing to do" : parts.join(", ");
}

const len = (list: readonly unknown[] | undefined) => list?.length ?? 0;
const unownedWith = (report: RestartDone, outcome: UnownedService["outcome"]) =>
  (report.unowned ?? []).filter((u) => u.outcome === outcome);

/** The number of services an action failed to bring where it was asked to. */
export function failedCount(outcome: ForemanOutcome): number {
  switch (outcome.action) {
    case "up":
      return outcome.report.failed.length;
    case "down":
      return outcome.report.failed.length;
    case "restart":
      return (
        outcome.report.down.failed.length +
        outcome.report.up.failed.length +
        unownedWith(outcome.report, "failed").length +
        unownedWith(outcome.report, "notRestarted").length
      );
    default:
      return 0;
  }
}

export interface OutcomeToast {
  kind: "success" | "error";
  message: string;
}

export function outcomeToast(outcome: ForemanOutcome): OutcomeToast {
  const kind = failedCount(outcome) > 0 ? "error" : "success";
  switch (outcome.action) {
    case "error":
      return { kind: "error", message: `${outcome.label} failed, ${outcome.message}` };
    case "up": {
      const r = outcome.report;
      return {
        kind,
        message: `Up, ${countsText([
          [r.started.length, "started"],
          [r.alreadyGreen.length, "already green"],
          [len(r.adopted), "adopted"],
          [r.failed.length, "failed"],
          [len(r.kept), "kept"],
          [r.skipped.length, "skipped"],
          [len(r.unavailable), "unavailable"],
        ])}`,
      };
    }
    case "down": {
      const r = outcome.report;
      return {
        kind,
        message: `Down, ${countsText([
          [r.stopped.length, "stopped"],
          [r.alreadyDown.length, "already down"],
          [r.failed.length, "failed"],
        ])}`,
      };
    }
    case "restart": {
      const r = outcome.report;
      const failed = r.down.failed.length + r.up.failed.length + unownedWith(r, "failed").length;
      return {
        kind,
        message: `Restart, ${countsText([
          [r.affected.length, "affected"],
          [r.up.started.length, "started"],
          [unownedWith(r, "restarted").length, "restarted by its manager"],
          [failed, "failed"],
          [unownedWith(r, "notRestarted").length, "not restarted"],
        ])}`,
      };
    }
    case "queued": {
      const { alreadyQueued, intent } = outcome.report;
      return {
        kind: "success",
        message: alreadyQueued
          ? `Restart already queued, ${intent.service} is still waiting`
          : `Restart queued, ${intent.service} restarts when the stack is clear`,
      };
    }
  }
}

/** The outcome panel's heading; its failed rows and the error toast say when services failed. */
export function outcomeHeading(outcome: Exclude<ForemanOutcome, { action: "error" }>): string {
  return outcome.action === "queued" ? "restart queued" : `${outcome.action} result`;
}

export function queuedWaitingText(intent: PendingRestart): string {
  if (intent.waiting?.reason) return intent.waiting.reason;
  return intent.force
    ? "nothing; armed to run at the next supervisor tick"
    : "not yet evaluated; the next supervisor tick decides";
}

export interface ControlsState {
  disabled: boolean;
  lease: LeaseState;
  /** The hover text of "Up", "Down" and "Restart all" while the lease is not settled. */
  stackTitle: string | undefined;
}

/** Controls are withheld while an action runs, a service starts, or the maintenance lease is reconciling. */
export function controlsState(report: ForemanReport | null, actionInFlight: boolean, now: number = Date.now()): ControlsState {
  const lease = report ? maintenanceLease(maintenanceOf(report), now) : ({ kind: "settled" } as const);
  const starting = report ? serviceSummary(report).starting.length > 0 : false;
  return {
    disabled: actionInFlight || starting || lease.kind === "reconciling",
    lease,
    stackTitle: lease.kind === "settled" ? undefined : lease.title,
  };
}

export interface ServicesHeadline {
  text: string;
  counts: string;
}

export function servicesHeadline(report: ForemanReport, summaryText: string): ServicesHeadline {
  const summary = serviceSummary(report);
  const green = report.overall === "green";
  const text = green ? (summary.unavailable.length > 0 ? "All applicable services green" : "All services green") : summaryText;
  let counts = `${summary.green}/${summary.total} green`;
  if (summary.starting.length > 0) counts += ` · ${summary.starting.length} starting`;
  if (summary.unavailable.length > 0) counts += ` · ${summary.unavailable.length} unavailable`;
  return { text, counts };
}

export type SupervisorPillKind = "stale" | "up" | "down";

export interface SupervisorPillModel {
  kind: SupervisorPillKind;
  label: string;
  title: string;
  /** What a click does: ask to confirm a restart or a stop, or start at once. */
  click: "confirm-restart" | "confirm-stop" | "start";
}

export function supervisorPill(supervisor: ForemanSupervisor | undefined): SupervisorPillModel | null {
  if (!supervisor) return null;
  const stale = supervisorStalePill(supervisor);
  let title: string;
  if (supervisor.running) {
    title = "foreman watch holding lock";
    if (typeof supervisor.pid === "number") title += ` (pid ${supervisor.pid})`;
    if (typeof supervisor.startedAt === "string" && supervisor.startedAt !== "") title += ` since ${supervisor.startedAt}`;
  } else {
    title = "foreman watch is not running, services will not auto-restart";
  }
  if (stale) title += `\n\n${stale.title}`;
  if (stale) return { kind: "stale", label: "Supervisor stale", title: `${title}\nClick to restart it.`, click: "confirm-restart" };
  if (supervisor.running) return { kind: "up", label: "Supervisor up", title: `${title}\nClick to stop it.`, click: "confirm-stop" };
  return { kind: "down", label: "Supervisor down", title: `${title}\nClick to start it.`, click: "start" };
}

export const supervisorConfirmations = {
  stop: { prompt: "Stop the supervisor? Services stop auto-restarting.", button: "Stop", name: "Confirm supervisor stop" },
  restart: {
    prompt: "Restart the supervisor on current code? Services it launched may restart too.",
    button: "Restart",
    name: "Confirm supervisor restart",
  },
} as const;
