// Texts of durations, ages, counts and ranges, shared by every view.

export function formatDuration(ms: number | null): string {
  if (ms === null) return "—";
  if (ms < 1000) return `${Math.round(ms)}ms`;
  const seconds = Math.round(ms / 1000);
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
}

export function formatAge(ms: number): string {
  const seconds = Math.round(ms / 1000);
  if (seconds < 60) return `${seconds}s`;
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(seconds / 3600);
  if (hours < 24) return `${hours}h`;
  return `${Math.floor(seconds / 86400)}d`;
}

/** Rewrites every "<n>ms ago" inside a text as a readable age ("2m ago"). */
export function humaniseMsAgo(text: string): string {
  return text.replace(/(\d+(?:\.\d+)?)ms ago/g, (_, ms: string) => `${formatAge(Number(ms))} ago`);
}

export function formatCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 1_000_000) return `${(n / 1000).toFixed(1)}k`;
  return `${(n / 1_000_000).toFixed(1)}M`;
}

const monthNames = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"] as const;

export type DateInput = string | number | Date;

function toDate(value: DateInput): Date | null {
  const date = value instanceof Date ? new Date(value.getTime()) : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** A compact UTC date range such as "Mar 3–5, 2025", with an en dash between the ends. */
export function formatUtcRange(since: DateInput, until: DateInput): string {
  const from = toDate(since);
  const to = toDate(until);
  if (!from || !to) return "UTC range unavailable";
  const [y1, m1, d1] = [from.getUTCFullYear(), monthNames[from.getUTCMonth()], from.getUTCDate()];
  const [y2, m2, d2] = [to.getUTCFullYear(), monthNames[to.getUTCMonth()], to.getUTCDate()];
  if (y1 !== y2) return `${m1} ${d1}, ${y1}–${m2} ${d2}, ${y2}`;
  if (m1 === m2 && d1 === d2) return `${m1} ${d1}, ${y1}`;
  if (m1 === m2) return `${m1} ${d1}–${d2}, ${y1}`;
  return `${m1} ${d1}–${m2} ${d2}, ${y1}`;
}

/** The label of a known id, or a marker naming the id's start when the thing it named is gone. */
export function labelOrRemoved(
  id: string,
  labels: ReadonlyMap<string, string> | Readonly<Record<string, string>>,
): { label: string; removed: boolean } {
  const label = labels instanceof Map ? labels.get(id) : Object.hasOwn(labels, id) ? (labels as Record<string, string>)[id] : undefined;
  if (label !== undefined) return { label, removed: false };
  return { label: `removed · ${id.slice(0, 8)}`, removed: true };
}
