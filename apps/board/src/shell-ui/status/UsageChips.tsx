import { chipKey, chipsBeforeMeasure, chipsSignature, rankChips, type ChipEntry } from "../../services/usage/chips";
import { useChipFit } from "../../services/usage/chip-fit";
import type { UsagePolicy } from "../../services/usage/meters";
import { UsageChip } from "./UsageChip";
import { UsageOverflowMenu } from "./UsageOverflowMenu";

export interface UsageChipsProps {
  chips: readonly ChipEntry[];
  warnPct: number;
  policy?: UsagePolicy;
  threshold?: number;
}

/** As many chips as fit, the most alarming first; the rest in the "…" popover. */
export function UsageChips({ chips, warnPct, policy = "paid", threshold = 0.85 }: UsageChipsProps) {
  const signature = chipsSignature(chips, policy, threshold);
  const { containerRef, fit } = useChipFit(signature, chips.length);
  if (chips.length === 0) return null;
  const { shown, hidden } = rankChips(chips, warnPct, fit ?? chipsBeforeMeasure);
  const shownKeys = new Set(shown.map(chipKey));
  return (
    <div ref={containerRef} data-testid="usage-chips" className="relative ml-3 flex w-0 min-w-0 flex-1 items-center justify-end gap-3 overflow-hidden">
      {/* w-0: the row adds nothing to the header's minimum width, it takes what is left. */}
      {/* Every chip is rendered, the hidden ones offstage, so the row can be measured. */}
      {chips.map((chip) => (
        <UsageChip
          key={chipKey(chip)}
          chip={chip}
          warnPct={warnPct}
          offstage={!shownKeys.has(chipKey(chip))}
          policy={policy}
          threshold={threshold}
        />
      ))}
      {hidden.length > 0 && <UsageOverflowMenu hidden={hidden} warnPct={warnPct} policy={policy} threshold={threshold} />}
    </div>
  );
}
