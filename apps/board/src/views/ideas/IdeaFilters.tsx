import { useId } from "react";
import { ContextFilter } from "../../contexts/ContextFilter";
import type { Project } from "../../services/projects/client";
import { Input } from "../../ui/Input";
import { Select } from "../../ui/Select";
import { cx } from "../../ui/cx";
import { kindOptions, sortOptions, statusOptions, type IdeaSort } from "./model";

export interface IdeaFilterValues {
  project: string;
  kind: string;
  status: string;
  pinnedOnly: boolean;
  sort: IdeaSort;
  text: string;
}

export interface IdeaFiltersProps {
  values: IdeaFilterValues;
  projects: readonly Project[];
  projectLabels: ReadonlyMap<string, string>;
  onChange: (patch: Partial<IdeaFilterValues>) => void;
}

export function IdeaFilters({ values, projects, projectLabels, onChange }: IdeaFiltersProps) {
  const ids = { project: useId(), text: useId(), status: useId(), kind: useId(), sort: useId() };
  return (
    <div className="flex flex-col gap-2 font-sans">
      <div role="group" aria-label="Filters" className="flex flex-wrap items-center gap-2">
        <ContextFilter />
        <label htmlFor={ids.project} className="text-text-muted">
          Project
        </label>
        <Select id={ids.project} className="text-xs" value={values.project} onChange={(e) => onChange({ project: e.target.value })}>
          <option value="">All projects</option>
          <option value="global">Global</option>
          {projects.map((p) => (
            <option key={p.id} value={p.id}>
              {projectLabels.get(p.id) ?? p.name}
            </option>
          ))}
        </Select>
        <Input
          id={ids.text}
          aria-label="Filter by text"
          placeholder="Filter by text…"
          className="min-w-40 flex-1"
          value={values.text}
          onChange={(e) => onChange({ text: e.target.value })}
        />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <label htmlFor={ids.status} className="text-text-muted">
          Status
        </label>
        <Select id={ids.status} className="text-xs" value={values.status} onChange={(e) => onChange({ status: e.target.value })}>
          {statusOptions.map((o) => (
            <option key={o.label} value={o.value}>
              {o.label}
            </option>
          ))}
        </Select>
        <label htmlFor={ids.kind} className="text-text-muted">
          Kind
        </label>
        <Select id={ids.kind} className="text-xs" value={values.kind} onChange={(e) => onChange({ kind: e.target.value })}>
          {kindOptions.map((o) => (
            <option key={o.label} value={o.value}>
              {o.label}
            </option>
          ))}
        </Select>
        <button
          type="button"
          aria-pressed={values.pinnedOnly}
          onClick={() => onChange({ pinnedOnly: !values.pinnedOnly })}
          className={cx("rounded border px-2 py-0.5", values.pinnedOnly ? "border-accent text-text" : "border-border text-text-muted")}
        >
          Pinned only
        </button>
        <span className="ml-auto flex items-center gap-2">
          <label htmlFor={ids.sort} className="text-text-muted">
            Sort
          </label>
          <Select id={ids.sort} className="text-xs" value={values.sort} onChange={(e) => onChange({ sort: e.target.value as IdeaSort })}>
            {sortOptions.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </Select>
        </span>
      </div>
    </div>
  );
}
