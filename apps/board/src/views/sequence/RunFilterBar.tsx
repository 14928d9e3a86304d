import type { ReactNode } from "react";
import { ContextFilter } from "../../contexts/ContextFilter";
import { runStatuses } from "../../services/sequence/records";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { Truncate } from "../../ui/Truncate";
import { hasRunFilter, toggleArchived, toggleProject, toggleStatus, type ProjectOptionGroup, type RunViewFilter } from "./model";

export interface RunFilterBarProps {
  filter: RunViewFilter;
  /** The project chips, grouped by their project's context when the view reads several. */
  projectGroups: readonly ProjectOptionGroup[];
  onChange: (filter: RunViewFilter) => void;
}

function Chip({ on, onClick, children }: { on: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={onClick}
      className={cx(
        "max-w-[min(100%,16rem)] rounded border px-2 py-0.5 font-mono text-xs",
        on ? "border-accent bg-accent/15 text-text" : "border-border text-text-muted hover:border-border-bright",
      )}
    >
      {children}
    </button>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div role="group" aria-label={label} className="flex flex-wrap items-center gap-1.5">
      <span className="w-16 text-text-dim">{label}</span>
      {children}
    </div>
  );
}

export function RunFilterBar({ filter, projectGroups, onChange }: RunFilterBarProps) {
  return (
    <div className="flex flex-col gap-1.5 text-xs">
      <Row label="status">
        {runStatuses.map((s) => (
          <Chip key={s} on={filter.statuses.includes(s)} onClick={() => onChange(toggleStatus(filter, s))}>
            {s}
          </Chip>
        ))}
      </Row>
      {projectGroups.length > 0 && (
        <Row label="project">
          {projectGroups.map((group, n) => (
            <span key={group.label ?? `\0${n}`} className="flex max-w-full min-w-0 flex-wrap items-center gap-1.5">
              {group.label !== null && <Truncate className="max-w-[min(100%,16rem)] text-text-muted" text={`${group.label}:`} />}
              {group.options.map((p) => (
                <Chip key={p.value ?? "\0none"} on={filter.projects.includes(p.value)} onClick={() => onChange(toggleProject(filter, p.value))}>
                  <Truncate text={p.label} />
                </Chip>
              ))}
            </span>
          ))}
        </Row>
      )}
      <Row label="archive">
        <Chip on={filter.archived === "exclude"} onClick={() => onChange(toggleArchived(filter, "exclude"))}>
          hide archived
        </Chip>
        <Chip on={filter.archived === "only"} onClick={() => onChange(toggleArchived(filter, "only"))}>
          archived only
        </Chip>
        <span className="ml-3">
          <ContextFilter />
        </span>
        {hasRunFilter(filter) && (
          <Button size="xs" onClick={() => onChange({ statuses: [], projects: [], archived: null })}>
            Clear
          </Button>
        )}
      </Row>
    </div>
  );
}
