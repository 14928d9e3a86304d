import { memo, useId } from "react";
import { ContextFilter } from "../../contexts/ContextFilter";
import type { JobStatus } from "../../daemons/dispatch-types";
import { Button } from "../../ui/Button";
import { Select } from "../../ui/Select";
import { callerOptions, jobStatuses, type JobFilter } from "./model";

const all = "__all__";

export interface JobFilterBarProps {
  filter: JobFilter;
  callers: readonly string[];
  onChange: (filter: JobFilter) => void;
}

export const JobFilterBar = memo(function JobFilterBar({ filter, callers, onChange }: JobFilterBarProps) {
  const statusId = useId();
  const callerId = useId();
  return (
    <div className="flex flex-wrap items-center gap-3 font-sans">
      <label htmlFor={statusId} className="text-text-dim">
        Status
      </label>
      <Select
        id={statusId}
        className="px-1 py-0.5"
        value={filter.status ?? all}
        onChange={(e) => onChange({ ...filter, status: e.target.value === all ? null : (e.target.value as JobStatus) })}
      >
        <option value={all}>All</option>
        {jobStatuses.map((s) => (
          <option key={s} value={s}>
            {s}
          </option>
        ))}
      </Select>
      <label htmlFor={callerId} className="text-text-dim">
        Caller
      </label>
      <Select
        id={callerId}
        className="px-1 py-0.5"
        value={filter.caller ?? all}
        onChange={(e) => onChange({ ...filter, caller: e.target.value === all ? null : e.target.value })}
      >
        <option value={all}>All</option>
        {callerOptions(callers, filter.caller).map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </Select>
      <ContextFilter />
      {(filter.status !== null || filter.caller !== null) && (
        <Button size="xs" onClick={() => onChange({ status: null, caller: null })}>
          Clear
        </Button>
      )}
    </div>
  );
});
