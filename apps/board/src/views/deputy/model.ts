// The deputy view's readings: what the activity pill says and how a live gate is labelled.
import type { ForemanService } from "../../services/foreman/report";
import type { DeputyActivity, DeputyStatus, LedgerEntry, LiveGate } from "../../services/deputy/records";
import type { BadgeTone } from "../../ui/Badge";
import { formatDuration } from "../../utils/format";

export const DEPUTY_POLL_MS = 10_000;
export const DEPUTY_ACTIVITY_COALESCE_MS = 400;
const runIdShown = 8;

export type DeputyData =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  // `refreshError`: a background read failed; the rest is the last good read.
  | { kind: "none"; refreshError?: string | null }
  | { kind: "ready"; status: DeputyStatus; ledger: LedgerEntry[]; ledgerError: string | null; refreshError: string | null; readAtMs: number };

export const GATE_STATE_LABELS: Record<string, { label: string; tone: BadgeTone; inFlight: boolean }> = {
  pending: { label: "queued", tone: "muted", inFlight: false },
  turn: { label: "evaluating", tone: "purple", inFlight: true },
  acting: { label: "acting", tone: "purple", inFlight: true },
};

export function gateStateLabel(state: string): { label: string; tone: BadgeTone; inFlight: boolean } {
  return GATE_STATE_LABELS[state] ?? { label: state, tone: "muted", inFlight: false };
}

export type ActivityReading =
  | { kind: "deciding"; runId: string; stepName: string; elapsedSeconds: number | null; othersInFlight: number }
  | { kind: "working" }
  | { kind: "resting"; secondsUntilNext: number }
  | { kind: "stale"; secondsSinceUpdate: number }
  | { kind: "stopped" }
  | { kind: "down" }
  | { kind: "unknown" };

const parsed = (iso: string | null | undefined): number | null => {
  if (!iso) return null;
  const ms = Date.parse(iso);
  return Number.isNaN(ms) ? null : ms;
};

/** Whole seconds from `fromMs` to `nowMs`, never below 0. */
const secondsSince = (fromMs: number | null, nowMs: number) => (fromMs === null ? 0 : Math.max(0, Math.floor((nowMs - fromMs) / 1000)));

export function activityReading(
  activity: DeputyActivity | null | undefined,
  daemon: ForemanService | null,
  liveGates: readonly LiveGate[],
  nowMs: number,
): ActivityReading {
  if (daemon && !daemon.green) return { kind: "down" };
  if (activity?.phase === "stopped") return { kind: "stopped" };
  const staleAt = parsed(activity?.staleAt);
  if (activity && staleAt !== null && nowMs >= staleAt) return { kind: "stale", secondsSinceUpdate: secondsSince(parsed(activity.updatedAt), nowMs) };
  const inFlight = liveGates
    .filter((g) => gateStateLabel(g.state).inFlight)
    .sort((a, b) => (parsed(a.updatedAt) ?? 0) - (parsed(b.updatedAt) ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const oldest = inFlight[0];
  if (oldest)
    return {
      kind: "deciding",
      runId: oldest.runId,
      stepName: oldest.stepName,
      elapsedSeconds: parsed(oldest.updatedAt) === null ? null : secondsSince(parsed(oldest.updatedAt), nowMs),
      othersInFlight: inFlight.length - 1,
    };
  if (!activity) return { kind: "unknown" };
  if (activity.phase === "working")
    return activity.gate
      ? { kind: "deciding", runId: activity.gate.runId, stepName: activity.gate.stepName, elapsedSeconds: null, othersInFlight: 0 }
      : { kind: "working" };
  const next = parsed(activity.nextPassAt);
  return { kind: "resting", secondsUntilNext: next === null ? 0 : Math.max(0, Math.ceil((next - nowMs) / 1000)) };
}

export function ageText(seconds: number): string {
  return seconds < 60 ? `${seconds}s` : formatDuration(seconds * 1000);
}

export function activityText(reading: ActivityReading): { state: string; detail: string } {
  switch (reading.kind) {
    case "deciding": {
      let detail = "";
      if (reading.elapsedSeconds !== null) detail += `, ${ageText(reading.elapsedSeconds)}`;
      if (reading.othersInFlight > 0) detail += `, ${reading.othersInFlight} more in flight`;
      return { state: `deciding ${reading.runId.slice(0, runIdShown)}/${reading.stepName}`, detail };
    }
    case "working":
      return { state: "working", detail: "" };
    case "resting":
      return { state: "resting", detail: reading.secondsUntilNext === 0 ? ", next pass due" : `, next pass in ${reading.secondsUntilNext}s` };
    case "stale":
      return { state: "stale", detail: `, last seen ${reading.secondsSinceUpdate}s ago` };
    case "stopped":
      return { state: "daemon stopped", detail: "" };
    case "down":
      return { state: "daemon down", detail: "" };
    case "unknown":
      return { state: "activity unknown", detail: "" };
  }
}

/** The clock the reading uses: never more than one poll interval past the last read. */
export function cappedNow(nowMs: number, readAtMs: number): number {
  return Math.min(nowMs, readAtMs + DEPUTY_POLL_MS);
}

export function daemonPill(daemon: ForemanService | null): { label: string; tone: "dim" | "green" | "red"; title?: string } {
  if (!daemon) return { label: "Daemon unknown", tone: "dim" };
  return daemon.green ? { label: "Daemon up", tone: "green", title: daemon.detail } : { label: "Daemon down", tone: "red", title: daemon.detail };
}

/** Which instance controls a state offers. */
export function controlsFor(state: string): { pause: boolean; resume: boolean } {
  return { pause: state === "active" || state === "idle", resume: state === "paused" || state === "idle" };
}
