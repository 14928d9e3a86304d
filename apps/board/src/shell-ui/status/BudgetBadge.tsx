import type { BudgetRole } from "../../services/usage/meters";
import { cx } from "../../ui/cx";

/** The "budget" tag of the meter that measures paid usage: yellow while it is being spent. */
export function BudgetBadge({ role }: { role: BudgetRole }) {
  if (role === "none") return null;
  return <span className={cx("rounded border px-1 text-2xs uppercase", role === "live" ? "border-yellow text-yellow" : "border-border text-text-muted")}>budget</span>;
}
