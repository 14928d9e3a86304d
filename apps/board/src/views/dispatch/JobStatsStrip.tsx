import type { DispatchHealth } from "../../daemons/dispatch-types";
import type { DispatchStats } from "../../services/dispatch/cli";
import { Badge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { Stat } from "../../ui/Stat";
import { QueuePausedBanner } from "../../utils/QueuePausedBanner";
import { CircuitBanner } from "./CircuitBanner";
import { callerChips, daemonText } from "./model";

export interface JobStatsStripProps {
  stats: DispatchStats | null;
  health: DispatchHealth | null;
  clearing: boolean;
  onClearCircuit: () => void;
}

export function JobStatsStrip({ stats, health, clearing, onClearCircuit }: JobStatsStripProps) {
  return (
    <div data-testid="job-stats-strip" className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-4">
        <span className="flex items-center gap-2 text-text-muted">
          <span aria-hidden className={cx("inline-block h-2 w-2 rounded-full", health?.running ? "bg-green" : "bg-red")} />
          {daemonText(health)}
        </span>
        {stats && (
          <>
            <Stat label="slots" value={`${stats.activeSlots} / ${stats.maxSlots ?? "—"}`} />
            <Stat label="queued" value={stats.queued} />
            {callerChips(stats.byCaller).map((chip) => (
              <Badge key={chip} tone="muted">
                {chip}
              </Badge>
            ))}
          </>
        )}
      </div>
      {health?.circuit?.open && <CircuitBanner circuit={health.circuit} clearing={clearing} onClear={onClearCircuit} />}
      {health?.admissionPaused && <QueuePausedBanner />}
    </div>
  );
}
