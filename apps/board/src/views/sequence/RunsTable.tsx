import { memo, type KeyboardEvent, type MouseEvent } from "react";
import type { SequenceRun } from "../../services/sequence/records";
import { runStatusClass } from "../../services/sequence/records";
import { Cell, CellLine, pinnedColumn, SortHeader } from "../../ui/DataTable";
import { VirtualTable, type TableRowPlace } from "../../ui/VirtualTable";
import { cx } from "../../ui/cx";
import { formatAge } from "../../utils/format";
import { runVersionText, type RunSort, type RunSortKey } from "./model";

export interface RunRowFormat {
  time: (value: unknown) => string;
  projectLabel: (projectId: string) => { label: string; removed: boolean };
  contextLabel: (contextId: string | null) => string;
  usage: (run: SequenceRun) => { text: string; hover: string };
  now: number;
}

export interface RunsTableProps {
  runs: readonly SequenceRun[];
  sort: RunSort;
  onSort: (key: RunSortKey) => void;
  selected: ReadonlySet<string>;
  onSelect: (id: string, mods: { range: boolean; toggle: boolean }) => void;
  usageTitle: string;
  showContext: boolean;
  format: RunRowFormat;
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

interface RowProps {
  run: SequenceRun;
  place: TableRowPlace;
  selected: boolean;
  showContext: boolean;
  format: RunRowFormat;
  onSelect: RunsTableProps["onSelect"];
}

const RunRow = memo(function RunRow({ run, place, selected, showContext, format, onSelect }: RowProps) {
  const paused = run.status === "paused";
  const title = text(run.title);
  const version = runVersionText(run);
  const projectId = text(run.projectId);
  const project = projectId === null ? null : format.projectLabel(projectId);
  const started = text(run.startedAt);
  const updated = text(run.updatedAt);
  const usage = format.usage(run);
  const select = (mods: { range: boolean; toggle: boolean }) => onSelect(run.id, mods);
  const onClick = (e: MouseEvent) => select({ range: e.shiftKey, toggle: e.ctrlKey || e.metaKey });
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key !== "Enter" && e.key !== " ") return;
    e.preventDefault();
    select({ range: e.shiftKey, toggle: e.ctrlKey || e.metaKey });
  };
  return (
    <tr
      {...place}
      tabIndex={0}
      aria-selected={selected}
      data-run-id={run.id}
      onClick={onClick}
      onKeyDown={onKeyDown}
      className={cx("cursor-pointer border-t border-border", selected ? "bg-bg-active" : paused && "bg-yellow/[0.04]")}
    >
      <Cell className={cx("min-w-48", pinnedColumn)}>
        <CellLine
          pinned
          className="font-semibold text-text"
          text={title ?? text(run.sequenceName) ?? ""}
          after={<span className="text-text-dim">{title === null ? version : `${text(run.sequenceName) ?? ""} ${version}`}</span>}
        />
        {text(run.outcomeSummary) !== null && <CellLine pinned className="text-text-muted" text={text(run.outcomeSummary)!} />}
      </Cell>
      <Cell className={cx(project?.removed && "text-text-dim")}>{project === null ? "—" : <CellLine text={project.label} />}</Cell>
      {showContext && (
        <Cell>
          <CellLine text={format.contextLabel(text(run.contextId))} />
        </Cell>
      )}
      <Cell className="whitespace-nowrap">
        <span className={runStatusClass(run.status)}>{run.status}</span>
        {paused && <div className="text-blue">waiting on you</div>}
      </Cell>
      <Cell>{text(run.currentStep) ?? "—"}</Cell>
      <Cell numeric title={usage.hover}>
        {usage.text}
      </Cell>
      <Cell numeric title={started === null ? `not started, created ${text(run.createdAt) ?? ""}` : undefined}>
        {started === null ? <span className="text-text-dim">created {format.time(run.createdAt)}</span> : format.time(started)}
      </Cell>
      <Cell numeric>{format.time(run.updatedAt)}</Cell>
      <Cell numeric title={paused && updated ? `paused since ${updated}` : undefined}>
        {paused && updated ? <span className="text-yellow">{formatAge(format.now - Date.parse(updated))}</span> : "—"}
      </Cell>
      <Cell numeric>{format.time(run.finishedAt)}</Cell>
    </tr>
  );
});

export function RunsTable({ runs, sort, onSort, selected, onSelect, usageTitle, showContext, format }: RunsTableProps) {
  const header = (key: RunSortKey, label: string, numeric = false) => (
    <SortHeader
      key={key}
      active={sort.key === key}
      direction={sort.dir}
      onToggle={() => onSort(key)}
      numeric={numeric}
      className={key === "sequence" ? cx("min-w-48", pinnedColumn) : undefined}
    >
      {label}
    </SortHeader>
  );
  return (
    <VirtualTable
      label="Runs"
      multiSelectable
      // Past its minimum width the table scrolls sideways, the sequence staying in view.
      className="min-w-[56rem] text-xs"
      count={runs.length}
      rowKey={(i) => runs[i]!.id}
      rowHeight={41}
      header={
        <>
          {header("sequence", "Sequence")}
          {header("project", "Project")}
          {showContext && header("context", "Context")}
          {header("status", "Status")}
          {header("currentStep", "Current step")}
          {header("usage", usageTitle, true)}
          {header("started", "Started", true)}
          {header("updated", "Updated", true)}
          {header("waiting", "Waiting", true)}
          {header("finished", "Finished", true)}
        </>
      }
      renderRow={(i, place) => {
        const run = runs[i]!;
        return <RunRow run={run} place={place} selected={selected.has(run.id)} showContext={showContext} format={format} onSelect={onSelect} />;
      }}
    />
  );
}
