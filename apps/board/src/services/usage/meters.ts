// Usage snapshots and meters: percent, pace, tone, poll health, extra usage
// and the admission rule that mirrors the dispatch daemon's gate.
import { hasBooleans, hasStrings } from "../../bridge/guards";
import { readEntries, unreadableText } from "../../utils/entries";
import { formatAge } from "../../utils/format";

export interface UsageMeter {
  id: string;
  label: string;
  utilization: number;
  resetsAt: string | null;
  windowMinutes?: number;
}

export interface UsageHeadroom {
  budgetMeterId: string;
  beyondLimit: boolean;
  available: boolean | null;
  detail: string | null;
}

export interface UsageSnapshot {
  provider: string;
  ok: boolean;
  meters: UsageMeter[];
  /** Meters of the report left out: they failed their check. */
  unreadableMeters?: number;
  polledAt?: string | null;
  attemptedAt?: string | null;
  error?: string | null;
  headroom?: UsageHeadroom;
}

/** The report's own check: the snapshot's members are shaped by `toUsageSnapshot`. */
export function isUsageSnapshot(value: unknown): value is UsageSnapshot {
  return hasStrings(value, "provider") && hasBooleans(value, "ok") && Array.isArray(value.meters);
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const textOrNull = (v: unknown): v is string | null => v === null || typeof v === "string";

export function isUsageMeter(value: unknown): value is UsageMeter {
  return (
    hasStrings(value, "id", "label") &&
    finite(value.utilization) &&
    (value.resetsAt === undefined || textOrNull(value.resetsAt)) &&
    (value.windowMinutes === undefined || (finite(value.windowMinutes) && value.windowMinutes >= 0))
  );
}

function isHeadroom(value: unknown): value is UsageHeadroom {
  return (
    hasStrings(value, "budgetMeterId") &&
    hasBooleans(value, "beyondLimit") &&
    (value.available === undefined || value.available === null || typeof value.available === "boolean") &&
    (value.detail === undefined || textOrNull(value.detail))
  );
}

/**
 * What the views read of a snapshot that passed its check: meters that fail
 * theirs are left out and counted, a time, an error text or a headroom of
 * another shape counts as absent.
 */
export function toUsageSnapshot(value: UsageSnapshot): UsageSnapshot {
  const { entries: meters, unreadable } = readEntries(value.meters, isUsageMeter, (m) => ({ ...m, resetsAt: m.resetsAt ?? null }));
  const optionalText = (v: unknown) => (textOrNull(v) ? { value: v } : null);
  const polled = optionalText(value.polledAt);
  const attempted = optionalText(value.attemptedAt);
  const error = optionalText(value.error);
  return {
    provider: value.provider,
    ok: value.ok,
    meters,
    ...(unreadable > 0 ? { unreadableMeters: unreadable } : {}),
    ...(polled ? { polledAt: polled.value } : {}),
    ...(attempted ? { attemptedAt: attempted.value } : {}),
    ...(error ? { error: error.value } : {}),
    ...(isHeadroom(value.headroom) ? { headroom: value.headroom } : {}),
  };
}

/** "1 meter could not be read" over the snapshots, or null when every meter was read. */
export function unreadableMetersText(snapshots: readonly UsageSnapshot[]): string | null {
  return unreadableText(
    snapshots.reduce((n, s) => n + (s.unreadableMeters ?? 0), 0),
    "meter",
    "meters",
  );
}

export type UsagePolicy = "included" | "paid" | "disabled";
export const usagePolicies: readonly UsagePolicy[] = ["included", "paid", "disabled"];

const clamp01 = (n: number) => Math.min(1, Math.max(0, n));
const time = (text: string | null | undefined) => (typeof text === "string" ? Date.parse(text) : Number.NaN);

export function meterPercent(meter: UsageMeter): number {
  return Math.round(clamp01(meter.utilization) * 100);
}

/** How fast the window is being used: 1 reaches the limit exactly at reset. */
export function meterPace(meter: UsageMeter, now: number = Date.now()): number | null {
  const resets = time(meter.resetsAt);
  if (!meter.windowMinutes || Number.isNaN(resets)) return null;
  const window = meter.windowMinutes * 60_000;
  const elapsed = (window - (resets - now)) / window;
  if (elapsed < 0.01) return null;
  return clamp01(meter.utilization) / Math.min(1, elapsed);
}

export type MeterTone = "ok" | "warn" | "danger";

export function meterTone(meter: UsageMeter, warnPct: number, now: number = Date.now()): MeterTone {
  const pace = meterPace(meter, now);
  if (pace !== null) return pace >= 1 ? "danger" : pace >= warnPct / 100 ? "warn" : "ok";
  const percent = meterPercent(meter);
  return percent >= warnPct ? "danger" : percent >= warnPct * 0.625 ? "warn" : "ok";
}

const toneClasses: Record<MeterTone, string> = { ok: "text-green", warn: "text-yellow", danger: "text-red" };
export const toneClass = (tone: MeterTone): string => toneClasses[tone];

export function resetInText(resetsAt: string | null | undefined, now: number = Date.now()): string | null {
  const resets = time(resetsAt);
  if (Number.isNaN(resets) || resets <= now) return null;
  const minutes = Math.round((resets - now) / 60_000);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours}h` : `${hours}h${rest}m`;
}

export function meterLine(meter: UsageMeter, now: number = Date.now()): string {
  const parts = [`${meter.label}: ${meterPercent(meter)}% used`];
  const pace = meterPace(meter, now);
  if (pace !== null) parts.push(`on pace for ${Math.round(pace * 100)}% by reset`);
  const reset = resetInText(meter.resetsAt, now);
  if (reset !== null) parts.push(`resets in ${reset}`);
  return parts.join(" · ");
}

export function lastGoodValues(snapshot: UsageSnapshot): string | null {
  if (snapshot.meters.length === 0) return null;
  return snapshot.meters.map((m) => `${m.label} ${meterPercent(m)}%`).join(" · ");
}

export type BudgetRole = "none" | "live" | "idle";

export function budgetRole(snapshot: UsageSnapshot, meter: UsageMeter): BudgetRole {
  const headroom = snapshot.headroom;
  if (!headroom || headroom.budgetMeterId !== meter.id) return "none";
  return headroom.beyondLimit === true && snapshot.ok ? "live" : "idle";
}

const noReadableText = "provider returned an error with no readable text";
const lineLength = 120;

function stripMarkup(text: string): string {
  return text
    .replace(/<(script|style)\b[\s\S]*?(<\/\1\s*>|$)/gi, "")
    .replace(/<!--[\s\S]*?(-->|$)/g, "")
    .replace(/<[^>]*>/g, " ")
    .replace(/<[^>]*$/, " ")
    .replace(/&amp;/g, "&")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&nbsp;/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

/** A provider's error made readable: an HTML error page becomes its visible text. */
export function pollErrorText(error: string | null | undefined): { line: string; full: string } | null {
  if (typeof error !== "string" || error.trim() === "") return null;
  const full = stripMarkup(error) || noReadableText;
  return { line: full.length > lineLength ? `${full.slice(0, lineLength - 1)}…` : full, full };
}

export type PollHealth =
  | { kind: "live" }
  | { kind: "failing"; error: { line: string; full: string } | null; age: string | null; lastGood: string };

export function pollHealth(snapshot: UsageSnapshot, now: number = Date.now()): PollHealth {
  if (snapshot.ok) return { kind: "live" };
  const polled = time(snapshot.polledAt);
  const age = Number.isNaN(polled) || polled > now ? null : formatAge(now - polled);
  const lastGood =
    snapshot.polledAt === null || snapshot.polledAt === undefined
      ? "never polled successfully"
      : age === null
        ? "last good poll time unknown"
        : `last good poll ${age} ago`;
  return { kind: "failing", error: pollErrorText(snapshot.error), age, lastGood };
}

export interface ExtraUsageLine {
  text: string;
  live: boolean;
  stale: boolean;
}

export function extraUsageLine(snapshot: UsageSnapshot, now: number = Date.now()): ExtraUsageLine | null {
  const headroom = snapshot.headroom;
  if (!headroom) return null;
  const detail = headroom.detail;
  const withDetail = (text: string) => (detail ? `${text}: ${detail}` : text);
  let line: { text: string; live: boolean } | null;
  if (headroom.beyondLimit === true) line = { text: withDetail("Extra usage active"), live: true };
  else if (headroom.available === true) line = { text: withDetail("Extra usage ready"), live: false };
  else if (!detail) line = null;
  else if (headroom.available === null || headroom.available === undefined)
    line = { text: `Extra usage unknown: ${detail}`, live: false };
  else line = { text: `Extra usage unavailable: ${detail}`, live: false };
  if (!line) return null;
  const health = pollHealth(snapshot, now);
  if (health.kind === "live") return { ...line, stale: false };
  return { text: `${line.text} (stale: ${health.lastGood})`, live: false, stale: true };
}

export type AdmissionStateName = "Ungated" | "Unknown" | "Held" | "Ready";

export interface AdmissionState {
  provider: string;
  state: AdmissionStateName;
  budget: "paid" | "included" | "none";
  meter: UsageMeter | null;
  utilization: number | null;
  threshold: number;
  consequence: string;
}

/** What the dispatch daemon will do with new workers of this provider. */
export function evaluateAdmission(snapshot: UsageSnapshot, policy: UsagePolicy, threshold: number): AdmissionState {
  const base = { provider: snapshot.provider, threshold, meter: null, utilization: null, budget: "none" as const };
  if (policy === "disabled")
    return { ...base, state: "Ungated", consequence: "Dispatch admits new workers without a usage gate." };
  const unknown: AdmissionState = {
    ...base,
    state: "Unknown",
    consequence: "Usage is unavailable; Dispatch currently continues new workers.",
  };
  if (!snapshot.ok || snapshot.meters.length === 0) return unknown;
  const headroom = snapshot.headroom;
  const budgetId = headroom?.budgetMeterId;
  const budgetMeter = budgetId === undefined ? undefined : snapshot.meters.find((m) => m.id === budgetId);
  let included: UsageMeter | undefined;
  for (const meter of snapshot.meters)
    if (meter !== budgetMeter && (included === undefined || meter.utilization > included.utilization)) included = meter;
  const extraAvailable =
    headroom?.available === true || ((headroom?.available === null || headroom?.available === undefined) && headroom?.beyondLimit === true);
  const paid = policy === "paid" && extraAvailable && budgetMeter !== undefined;
  const meter = paid ? budgetMeter : included;
  if (!meter) return unknown;
  const held = meter.utilization >= threshold;
  return {
    provider: snapshot.provider,
    state: held ? "Held" : "Ready",
    budget: paid ? "paid" : "included",
    meter,
    utilization: meter.utilization,
    threshold,
    consequence: held ? "Dispatch holds new workers for this provider." : "Dispatch admits new workers for this provider.",
  };
}
