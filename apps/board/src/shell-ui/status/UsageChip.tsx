import { memo } from "react";
import { isPlaceholder, type ChipEntry } from "../../services/usage/chips";
import { budgetRole, evaluateAdmission, meterPercent, meterTone, pollHealth, toneClass, type UsagePolicy } from "../../services/usage/meters";
import { cx } from "../../ui/cx";
import { BudgetBadge } from "./BudgetBadge";
import { chipHover } from "./chip-texts";

export interface UsageChipProps {
  chip: ChipEntry;
  warnPct: number;
  // Laid out for measuring but invisible and out of the flow.
  offstage?: boolean;
  policy: UsagePolicy;
  threshold: number;
}

export const UsageChip = memo(function UsageChip({ chip, warnPct, offstage = false, policy, threshold }: UsageChipProps) {
  const now = Date.now();
  const admission = evaluateAdmission(chip.snapshot, policy, threshold);
  const failing = pollHealth(chip.snapshot, now).kind === "failing";
  const state = `${admission.state} (${admission.budget})`;
  return (
    <span
      data-chip
      data-testid="usage-chip"
      data-provider={chip.provider}
      data-meter={chip.meter.id}
      aria-hidden={offstage || undefined}
      title={chipHover(chip, policy, threshold, now)}
      className={cx("inline-flex shrink-0 items-center gap-1 whitespace-nowrap", offstage && "pointer-events-none invisible absolute")}
    >
      {failing ? (
        <>
          <span className="text-text-muted">{chip.provider}:</span>
          <span className="text-yellow">unavailable</span>
        </>
      ) : isPlaceholder(chip) ? (
        <span className="text-text-muted">
          {chip.provider}: {state}
        </span>
      ) : (
        <>
          <span className="text-text-muted">
            {chip.provider} {chip.meter.label}:
          </span>
          <span className="text-text-muted">{state}</span>
          <BudgetBadge role={budgetRole(chip.snapshot, chip.meter)} />
          <span className={toneClass(meterTone(chip.meter, warnPct, now))}>{meterPercent(chip.meter)}%</span>
        </>
      )}
    </span>
  );
});
