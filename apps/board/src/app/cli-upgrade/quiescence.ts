// The upgrade screen's buttons from what is in flight.
import { quiescenceSummary, type Quiescence } from "../../services/quiescence/client";

export interface QuiescenceButtons {
  update: boolean;
  force: boolean;
  forceLabel: string;
  recheck: boolean;
  summary: string;
}

export function quiescenceButtons(q: Quiescence | null): QuiescenceButtons {
  const onlyUnreachable = q !== null && q.blockers.length > 0 && q.blockers.every((b) => b.kind === "unreachable");
  const forceLabel = onlyUnreachable ? "Update anyway, without the check" : "Update anyway, interrupting it";
  const summary = quiescenceSummary(q);
  if (q === null) return { update: false, force: false, recheck: false, forceLabel, summary };
  if (q.quiet) return { update: true, force: false, recheck: false, forceLabel, summary };
  return { update: false, force: true, recheck: true, forceLabel, summary };
}
