// The usage view's pure texts.
import type { Result } from "../../bridge/result";
import type { UsageMeter, UsageSnapshot } from "../../services/usage/meters";

export type ToastText = { kind: "success" | "error"; message: string };

/** The toast for a poll's answer and whether the usage status should be read again. */
export function pollSummary(result: Result<UsageSnapshot[]>): { toast: ToastText; refresh: boolean } {
  if (!result.ok) return { toast: { kind: "error", message: result.error.message }, refresh: false };
  const snapshots = result.value;
  if (snapshots.length === 0) return { toast: { kind: "error", message: "usage poll ran with no providers enabled" }, refresh: false };
  const failed = snapshots.filter((s) => !s.ok);
  if (failed.length > 0) {
    const parts = failed.map((s) => `${s.provider}: ${s.error?.trim() ? s.error : "unknown error"}`);
    return { toast: { kind: "error", message: `usage poll failed for ${parts.join("; ")}` }, refresh: true };
  }
  const n = snapshots.length;
  return { toast: { kind: "success", message: `usage polled, ${n} provider${n === 1 ? "" : "s"} refreshed` }, refresh: true };
}

/** The budget meter and the included ones. */
export function splitMeters(snapshot: UsageSnapshot): { included: UsageMeter[]; budget: UsageMeter | null } {
  const budgetId = snapshot.headroom?.budgetMeterId;
  const budget = budgetId === undefined ? null : (snapshot.meters.find((m) => m.id === budgetId) ?? null);
  return { included: snapshot.meters.filter((m) => m !== budget), budget };
}

export function paceText(failing: boolean, pace: number | null): string {
  if (failing) return "stale reading";
  if (pace === null) return "no pace signal";
  return `on pace for ${Math.round(pace * 100)}% by reset`;
}

export function staleMetersText(age: string | null): string {
  return age === null
    ? "Meters below are from the last good poll, not the current window."
    : `Meters below are from the last good poll ${age} ago, not the current window.`;
}

export function admissionText(policy: string, threshold: number): string {
  return `Policy: ${policy}. Dispatch holds new workers when the controlling meter reaches ${Math.round(threshold * 100)}% (inclusive). Unavailable usage is Unknown and fails open, so Dispatch continues workers.`;
}
