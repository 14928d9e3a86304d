import { isPlaceholder, chipKey, type ChipEntry } from "../../services/usage/chips";
import {
  budgetRole,
  evaluateAdmission,
  extraUsageLine,
  lastGoodValues,
  meterLine,
  meterPercent,
  meterTone,
  pollHealth,
  toneClass,
  type UsagePolicy,
} from "../../services/usage/meters";
import { useHoverPopover } from "../../ui/hover-popover";
import { useNavigation } from "../../views/navigation";
import { BudgetBadge } from "./BudgetBadge";

function HiddenChip({ chip, warnPct, policy, threshold }: { chip: ChipEntry; warnPct: number; policy: UsagePolicy; threshold: number }) {
  const now = Date.now();
  const admission = evaluateAdmission(chip.snapshot, policy, threshold);
  const health = pollHealth(chip.snapshot, now);
  const extra = extraUsageLine(chip.snapshot, now)?.text;
  const state = `${admission.state} (${admission.budget})`;
  if (health.kind === "failing") {
    const values = lastGoodValues(chip.snapshot);
    return (
      <li className="flex flex-col gap-0.5 py-1">
        <span>
          {chip.provider} <span className="text-yellow">unavailable</span>
        </span>
        {health.error && <span className="text-text-muted">{health.error.line}</span>}
        <span className="text-text-muted">{health.lastGood}</span>
        {values !== null && <span className="text-text-muted">Last good values: {values}</span>}
        <span className="text-text-muted">{state}</span>
        {extra && <span className="text-text-muted">{extra}</span>}
      </li>
    );
  }
  const placeholder = isPlaceholder(chip);
  return (
    <li className="flex flex-col gap-0.5 py-1">
      <span className="flex items-center gap-1">
        {chip.provider} {placeholder ? "—" : chip.meter.label}
        <BudgetBadge role={budgetRole(chip.snapshot, chip.meter)} />
        {!placeholder && <span className={toneClass(meterTone(chip.meter, warnPct, now))}>{meterPercent(chip.meter)}%</span>}
      </span>
      <span className="text-text-muted">{placeholder ? "no usage data" : meterLine(chip.meter, now)}</span>
      <span className="text-text-muted">{state}</span>
      {extra && <span className="text-text-muted">{extra}</span>}
    </li>
  );
}

export function UsageOverflowMenu({
  hidden,
  warnPct,
  policy,
  threshold,
}: {
  hidden: readonly ChipEntry[];
  warnPct: number;
  policy: UsagePolicy;
  threshold: number;
}) {
  const { open, wrapperProps, toggle, close } = useHoverPopover();
  const { navigate } = useNavigation();
  return (
    <div className="relative shrink-0" {...wrapperProps}>
      <button
        type="button"
        data-testid="usage-overflow"
        aria-label={`${hidden.length} more usage meters`}
        aria-expanded={open}
        onClick={toggle}
        className="px-1 text-text-muted transition-colors hover:text-text"
      >
        …
      </button>
      {open && (
        <div className="absolute right-0 top-full z-30 mt-1 w-72 rounded border border-border-bright bg-surface p-2 shadow-lg">
          <ul className="divide-y divide-border">
            {hidden.map((chip) => (
              <HiddenChip key={chipKey(chip)} chip={chip} warnPct={warnPct} policy={policy} threshold={threshold} />
            ))}
          </ul>
          <button
            type="button"
            onClick={() => {
              close();
              navigate("usage");
            }}
            className="mt-2 w-full rounded border border-border py-1 text-text-muted transition-colors hover:text-text"
          >
            Open Usage
          </button>
        </div>
      )}
    </div>
  );
}
