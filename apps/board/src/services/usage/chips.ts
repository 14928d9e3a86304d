// Which usage meters the header shows as chips, how many fit, and which come first.
import type { UsageConfig } from "./client";
import { budgetRole, meterPercent, meterTone, pollHealth, type UsageMeter, type UsagePolicy, type UsageSnapshot } from "./meters";

export interface ChipEntry {
  provider: string;
  meter: UsageMeter;
  snapshot: UsageSnapshot;
}

/** Stands for a provider without data or with a failing poll. */
export const placeholderMeter: UsageMeter = Object.freeze({ id: "", label: "", utilization: 0, resetsAt: null });

export const chipGapPx = 12;
export const overflowWidthPx = 20;
export const chipsBeforeMeasure = 4;

export const isPlaceholder = (chip: ChipEntry): boolean => chip.meter === placeholderMeter;
export const chipKey = (chip: ChipEntry): string => `${chip.provider}:${chip.meter.id}`;

export function headerMeterIds(config: UsageConfig, provider: string, meters: readonly UsageMeter[]): string[] {
  const choice = Object.hasOwn(config.header, provider) ? config.header[provider] : "all";
  if (choice === "hide") return [];
  if (choice === "all" || choice === undefined) return meters.map((m) => m.id);
  return meters.some((m) => m.id === choice) ? [choice] : [];
}

export function selectChips(
  snapshots: readonly UsageSnapshot[],
  idsOf: (snapshot: UsageSnapshot) => readonly string[],
  named: (provider: string) => boolean,
): ChipEntry[] {
  const chips: ChipEntry[] = [];
  for (const snapshot of snapshots) {
    const ids = new Set(idsOf(snapshot));
    const meters = snapshot.meters.filter((m) => ids.has(m.id));
    const chip = (meter: UsageMeter): ChipEntry => ({ provider: snapshot.provider, meter, snapshot });
    if (meters.length > 0 && !snapshot.ok) chips.push(chip(placeholderMeter));
    else if (meters.length > 0) chips.push(...meters.map(chip));
    else if (snapshot.meters.length === 0 && named(snapshot.provider)) chips.push(chip(placeholderMeter));
  }
  return chips;
}

/** How many chips fit, sized by the widest so the count holds whichever are shown. */
export function fitChipCount(widestFirst: readonly number[], available: number, overflow = overflowWidthPx, gap = chipGapPx): number {
  const total = (k: number) => widestFirst.slice(0, k).reduce((sum, w) => sum + w, 0) + Math.max(0, k - 1) * gap;
  let fits = 0;
  while (fits < widestFirst.length && total(fits + 1) <= available) fits++;
  if (fits === widestFirst.length) return fits;
  for (let k = fits; k > 0; k--) if (total(k) + gap + overflow <= available) return k;
  return 0;
}

export function rankChips(
  chips: readonly ChipEntry[],
  warnPct: number,
  max: number,
  now: number = Date.now(),
): { shown: ChipEntry[]; hidden: ChipEntry[] } {
  if (chips.length <= max) return { shown: [...chips], hidden: [] };
  const rank = (chip: ChipEntry) => {
    if (isPlaceholder(chip)) return -1;
    const tone = meterTone(chip.meter, warnPct, now);
    return tone === "danger" ? 2 : tone === "warn" ? 1 : 0;
  };
  const kept = new Set(
    chips
      .map((chip, index) => ({ chip, index, rank: rank(chip) }))
      .sort((a, b) => b.rank - a.rank || b.chip.meter.utilization - a.chip.meter.utilization || a.index - b.index)
      .slice(0, max)
      .map((entry) => entry.chip),
  );
  return { shown: chips.filter((c) => kept.has(c)), hidden: chips.filter((c) => !kept.has(c)) };
}

export function chipsSignature(chips: readonly ChipEntry[], policy?: UsagePolicy, threshold?: number): string {
  const base = chips
    .map(
      (c) =>
        `${chipKey(c)}:${c.meter.label}:${meterPercent(c.meter)}:${budgetRole(c.snapshot, c.meter)}:${pollHealth(c.snapshot).kind === "live" ? "live" : "failing"}`,
    )
    .join("|");
  return policy === undefined ? base : `${base}:${policy}:${threshold}`;
}
