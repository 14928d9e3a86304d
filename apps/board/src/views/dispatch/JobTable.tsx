import { memo, type KeyboardEvent } from "react";
import { ContextLabel } from "../../contexts/ContextLabel";
import { useContextSelection } from "../../contexts/hooks";
import { jobStatusClasses, type DispatchJob, type JobStatus } from "../../daemons/dispatch-types";
import { deferralOf } from "../../services/dispatch/deferral";
import { jobDurationMs, jobUsageSummary, usageSummaryText, usageUnitTitles, type UsageUnit } from "../../services/usage/units";
import { Cell, DataTable, HeaderCell, SortHeader } from "../../ui/DataTable";
import { cx } from "../../ui/cx";
import { formatDuration } from "../../utils/format";
import type { JobSort, JobSortKey } from "./model";

export interface JobTableProps {
  jobs: readonly DispatchJob[];
  sort: JobSort | null;
  onSort: (key: JobSortKey) => void;
  selectedId: string | null;
  onSelect: (id: string) => void;
  now: number;
  unit: UsageUnit;
  formatTime: (value: string | null | undefined) => string;
}

export const JobTable = memo(function JobTable({ jobs, sort, onSort, selectedId, onSelect, now, unit, formatTime }: JobTableProps) {
  const { multiContext } = useContextSelection();
  const header = (key: JobSortKey, label: string) => (
    <SortHeader numeric active={sort?.key === key} direction={sort?.key === key ? sort.dir : "desc"} onToggle={() => onSort(key)}>
      {label}
    </SortHeader>
  );
  const onKey = (id: string) => (event: KeyboardEvent<HTMLTableRowElement>) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSelect(id);
    }
  };
  return (
    <DataTable className="whitespace-nowrap">
      <thead>
        <tr>
          <HeaderCell>Status</HeaderCell>
          <HeaderCell>Job</HeaderCell>
          <HeaderCell>Caller</HeaderCell>
          {multiContext && <HeaderCell>Context</HeaderCell>}
          <HeaderCell numeric>Pri</HeaderCell>
          <HeaderCell>Queued</HeaderCell>
          {header("duration", "Duration")}
          {header("usage", usageUnitTitles[unit])}
        </tr>
      </thead>
      <tbody>
        {jobs.map((job) => {
          const deferral = deferralOf(job);
          const usage = usageSummaryText(jobUsageSummary(job, now), unit);
          const selected = job.id === selectedId;
          return (
            <tr
              key={job.id}
              tabIndex={0}
              aria-selected={selected}
              data-job-id={job.id}
              onClick={() => onSelect(job.id)}
              onKeyDown={onKey(job.id)}
              className={cx("cursor-pointer", selected && "bg-bg-active")}
            >
              <Cell className="max-w-64">
                <span className={jobStatusClasses[job.status as JobStatus] ?? "text-text-muted"}>{job.status}</span>
                {deferral !== null && (
                  <span title={deferral} className="ml-2 inline-block max-w-40 truncate align-bottom text-text-dim">
                    {deferral}
                  </span>
                )}
              </Cell>
              <Cell title={job.id}>{job.id.slice(0, 8)}</Cell>
              <Cell>{job.caller ?? "—"}</Cell>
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
        })}
      </tbody>
    </DataTable>
  );
});
