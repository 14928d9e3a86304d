import { memo } from "react";
import type { DispatchHealth } from "../../daemons/dispatch-types";
import type { DispatchStats } from "../../services/dispatch/cli";
import { Badge } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { RefreshNote } from "../../ui/ReadNotes";
import { Stat } from "../../ui/Stat";
import { lastOf, type ReadState } from "../../utils/reads";
import { QueuePausedBanner } from "../../utils/QueuePausedBanner";
import { CircuitBanner } from "./CircuitBanner";
import { callerChips, daemonText, sideReadNote } from "./model";

export interface JobStatsStripProps {
  stats: ReadState<DispatchStats>;
  health: ReadState<DispatchHealth>;
  /** Why the stats' or the health's read has not answered for a while (a read's `slow`), else null: a text, so the memo holds across renders. */
  slow?: string | null;
  clearing: boolean;
  onClearCircuit: () => void;
}

// Drawn again only when a read brings something new (unchanged answers keep their objects).
export const JobStatsStrip = memo(function JobStatsStrip({ stats: statsRead, health: healthRead, slow = null, clearing, onClearCircuit }: JobStatsStripProps) {
  const stats = lastOf(statsRead);
  const health = lastOf(healthRead);
  const notes = [sideReadNote("health", healthRead), sideReadNote("stats", statsRead)];
  return (
    <div data-testid="job-stats-strip" className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-4">
        {healthRead.kind !== "loading" && (
          <span className="flex items-center gap-2 text-text-muted">
            <span aria-hidden className={cx("inline-block h-2 w-2 rounded-full", health?.running ? "bg-green" : "bg-red")} />
            {daemonText(health)}
          </span>
        )}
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
      {notes.map((note, i) => (
        <RefreshNote key={i} error={note} testId="side-read-note">
          {note}
        </RefreshNote>
      ))}
      <RefreshNote error={null} slow={slow} />
      {health?.circuit?.open && <CircuitBanner circuit={health.circuit} clearing={clearing} onClear={onClearCircuit} />}
      {health?.admissionPaused && <QueuePausedBanner />}
    </div>
  );
});
