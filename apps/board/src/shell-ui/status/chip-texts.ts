// The texts of a usage chip and of its entry in the overflow popover.
import { isPlaceholder, type ChipEntry } from "../../services/usage/chips";
import {
  evaluateAdmission,
  extraUsageLine,
  lastGoodValues,
  meterLine,
  meterPercent,
  pollHealth,
  type UsagePolicy,
} from "../../services/usage/meters";

export function chipHover(chip: ChipEntry, policy: UsagePolicy, threshold: number, now: number): string {
  const admission = evaluateAdmission(chip.snapshot, policy, threshold);
  const health = pollHealth(chip.snapshot, now);
  const extra = extraUsageLine(chip.snapshot, now)?.text;
  const lines: (string | null | undefined)[] = [];
  if (health.kind === "failing") {
    const values = lastGoodValues(chip.snapshot);
    lines.push(
      health.error ? `Usage poll failing: ${health.error.line}` : "Usage poll failing",
      health.lastGood,
      values !== null ? `Last good values: ${values}` : null,
      `Dispatch: ${admission.state} (${admission.budget}). ${admission.consequence}`,
      extra,
    );
  } else if (isPlaceholder(chip)) {
    lines.push("no usage data", admission.consequence, extra);
  } else {
    lines.push(
      `Policy: ${policy}`,
      `Threshold: ${Math.round(threshold * 100)}% inclusive`,
      admission.meter
        ? `Controlling ${admission.budget} meter: ${admission.meter.label} at ${meterPercent(admission.meter)}%`
        : "Controlling meter: unavailable",
      admission.consequence,
      extra,
      ...chip.snapshot.meters.map((m) => meterLine(m, now)),
    );
  }
  return lines.filter((l): l is string => typeof l === "string" && l !== "").join("\n");
}
