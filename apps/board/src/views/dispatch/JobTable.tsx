import { memo, type KeyboardEvent } from "react";
import { ContextLabel } from "../../contexts/ContextLabel";
import { useContextSelection } from "../../contexts/hooks";
import { jobStatusClasses, type DispatchJob, type JobStatus } from "../../daemons/dispatch-types";
import { deferralOf } from "../../services/dispatch/deferral";
import { jobDurationMs, jobUsageSummary, usageSummaryText, usageUnitTitles, type UsageUnit } from "../../services/usage/units";
import { Cell, CellLine, HeaderCell, pinnedColumn, SortHeader } from "../../ui/DataTable";
import { VirtualTable, type TableRowPlace } from "../../ui/VirtualTable";
import { cx } from "../../ui/cx";
import { formatDuration } from "../../utils/format";
import { useNow } from "../../utils/use-now";
import type { JobSort, JobSortKey } from "./model";

export interface JobTableProps {
  jobs: readonly DispatchJob[];
  sort: JobSort | null;
  onSort: (key: JobSortKey) => void;
  selectedId: string | null;
  onSelect: (id: string) => void;
  unit: UsageUnit;
  formatTime: (value: string | null | undefined) => string;
}

interface JobRowProps {
  job: DispatchJob;
  place: TableRowPlace;
  selected: boolean;
  onSelect: (id: string) => void;
  now: number;
  unit: UsageUnit;
  formatTime: (value: string | null | undefined) => string;
  multiContext: boolean;
}

// Status and Job stay at the left edge while a narrow table scrolls sideways:
// the status column has a fixed width (its deferral label cut to it), which
// is where the job column is pinned (11rem and the cell's 1.5rem padding).
const statusWidth = "w-44 truncate";
const jobLeft = "left-[12.5rem]";

// Rows are kept apart so that a clock tick redraws only the running ones.
const JobRow = memo(function JobRow({ job, place, selected, onSelect, now, unit, formatTime, multiContext }: JobRowProps) {
  const deferral = deferralOf(job);
  const usage = usageSummaryText(jobUsageSummary(job, now), unit);
  const onKeyDown = (event: KeyboardEvent<HTMLTableRowElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSelect(job.id);
    }
  };
  return (
    <tr
      {...place}
      tabIndex={0}
      aria-selected={selected}
      data-job-id={job.id}
      onClick={() => onSelect(job.id)}
      onKeyDown={onKeyDown}
      className={cx("cursor-pointer", selected && "bg-bg-active")}
    >
      <Cell className={pinnedColumn}>
        <div className={statusWidth}>
          <span className={jobStatusClasses[job.status as JobStatus] ?? "text-text-muted"}>{job.status}</span>
          {deferral !== null && (
            <span title={deferral} className="ml-2 text-text-dim">
              {deferral}
            </span>
          )}
        </div>
      </Cell>
      <Cell title={job.id} className={cx(pinnedColumn, jobLeft)}>
        {job.id.slice(0, 8)}
      </Cell>
      <Cell>
        <CellLine text={job.caller ?? "—"} />
      </Cell>
      {multiContext && (
        <Cell>
          <ContextLabel contextId={job.contextId ?? null} />
        </Cell>
      )}
      <Cell numeric>{job.priority ?? "—"}</Cell>
      <Cell>{formatTime(job.queuedAt)}</Cell>
      <Cell numeric>{formatDuration(jobDurationMs(job, now))}</Cell>
      <Cell numeric title={usage.hover}>
        {usage.text}
      </Cell>
    </tr>
  );
});

export const JobTable = memo(function JobTable({ jobs, sort, onSort, selectedId, onSelect, unit, formatTime }: JobTableProps) {
  const { multiContext } = useContextSelection();
  // The table keeps its own clock, so a tick redraws the table and not the view around it.
  const now = useNow(1000, jobs.some((job) => job.status === "running"));
  const header = (key: JobSortKey, label: string) => (
    <SortHeader numeric active={sort?.key === key} direction={sort?.key === key ? sort.dir : "desc"} onToggle={() => onSort(key)}>
      {label}
    </SortHeader>
  );
  return (
    <VirtualTable
      label="Jobs"
      className="whitespace-nowrap"
      count={jobs.length}
      rowKey={(i) => jobs[i]!.id}
      header={
        <>
          <HeaderCell className={pinnedColumn}>
            <div className={statusWidth}>Status</div>
          </HeaderCell>
          <HeaderCell className={cx(pinnedColumn, jobLeft)}>Job</HeaderCell>
          <HeaderCell>Caller</HeaderCell>
          {multiContext && <HeaderCell>Context</HeaderCell>}
          <HeaderCell numeric>Pri</HeaderCell>
          <HeaderCell>Queued</HeaderCell>
          {header("duration", "Duration")}
          {header("usage", usageUnitTitles[unit])}
        </>
      }
      renderRow={(i, place) => {
        const job = jobs[i]!;
        return (
          <JobRow
            job={job}
            place={place}
            selected={job.id === selectedId}
            onSelect={onSelect}
            // Only a running job's duration and usage move with the clock.
            now={job.status === "running" ? now : 0}
            unit={unit}
            formatTime={formatTime}
            multiContext={multiContext}
          />
        );
      }}
    />
  );
});
