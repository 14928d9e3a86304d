import { memo, useId, type ReactNode } from "react";
import { ChevronDown } from "lucide-react";
import { ContextFilter } from "../../contexts/ContextFilter";
import type { JobStatus } from "../../daemons/dispatch-types";
import { Button } from "../../ui/Button";
import { Select } from "../../ui/Select";
import { callerOptions, jobStatuses, type JobFilter } from "./model";

const all = "__all__";

// The platform's select look does not follow the theme; the chevron replaces its arrow, as in the context filter.
function FilterSelect({ id, value, onChange, children }: { id: string; value: string; onChange: (value: string) => void; children: ReactNode }) {
  return (
    <span className="relative inline-flex items-center">
      <Select id={id} className="appearance-none py-0.5 pr-6 pl-2 text-xs" value={value} onChange={(e) => onChange(e.target.value)}>
        {children}
      </Select>
      <ChevronDown size={12} aria-hidden className="pointer-events-none absolute right-1.5 text-text-muted" />
    </span>
  );
}

export interface JobFilterBarProps {
  filter: JobFilter;
  callers: readonly string[];
  onChange: (filter: JobFilter) => void;
}

export const JobFilterBar = memo(function JobFilterBar({ filter, callers, onChange }: JobFilterBarProps) {
  const statusId = useId();
  const callerId = useId();
  return (
    <div data-testid="job-filter-bar" className="flex flex-wrap items-center gap-3 font-sans">
      <label htmlFor={statusId} className="text-text-dim">
        Status
      </label>
      <FilterSelect
        id={statusId}
        value={filter.status ?? all}
        onChange={(value) => onChange({ ...filter, status: value === all ? null : (value as JobStatus) })}
      >
        <option value={all}>All</option>
        {jobStatuses.map((s) => (
          <option key={s} value={s}>
            {s}
          </option>
        ))}
      </FilterSelect>
      <label htmlFor={callerId} className="text-text-dim">
        Caller
      </label>
      <FilterSelect id={callerId} value={filter.caller ?? all} onChange={(value) => onChange({ ...filter, caller: value === all ? null : value })}>
        <option value={all}>All</option>
        {callerOptions(callers, filter.caller).map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </FilterSelect>
      <ContextFilter />
      {(filter.status !== null || filter.caller !== null) && (
        <Button size="xs" onClick={() => onChange({ status: null, caller: null })}>
          Clear
        </Button>
      )}
    </div>
  );
});
