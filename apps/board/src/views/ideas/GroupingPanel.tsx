import { useMemo, type ReactNode } from "react";
import { RefreshCw } from "lucide-react";
import type { Idea, IdeaCategoriesReport, IdeaSubsystemsReport } from "../../services/ideas/records";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { Cell, CellLine, HeaderCell } from "../../ui/DataTable";
import { EmptyState } from "../../ui/EmptyState";
import { RefreshNote } from "../../ui/ReadNotes";
import { SkeletonTable, SkeletonText } from "../../ui/Skeleton";
import { cx } from "../../ui/cx";
import { scoreSummary, segmentLabel, subsystemSegments, type GroupingMode } from "./model";
import { Checkbox } from "../../ui/Checkbox";
import { VirtualList } from "../../ui/VirtualList";
import { VirtualTable } from "../../ui/VirtualTable";

export type ReportState<T> = { kind: "idle" } | { kind: "loading" } | { kind: "ready"; report: T; refreshError?: string | null } | { kind: "error"; message: string };

export interface GroupingPanelProps {
  mode: GroupingMode;
  subsystems: ReportState<IdeaSubsystemsReport>;
  categories: ReportState<IdeaCategoriesReport>;
  switcher: ReactNode;
  allStatuses: boolean;
  contextChosen: boolean;
  group: string | null;
  onGroup: (group: string) => void;
  groupIds: readonly string[];
  ideasById: ReadonlyMap<string, Idea>;
  selectedIds: ReadonlySet<string>;
  onSelect: (id: string, mods: { range: boolean; toggle: boolean }) => void;
  onSelectAll: (ids: readonly string[]) => void;
  /** The shown mode's report is being read: its Refresh waits for it. */
  reading: boolean;
  onRead: () => void;
  /** The shown mode's read has not answered for a while, in words; else null. */
  slow?: string | null;
}

const idleText = {
  subsystem: "Open this view to bucket ideas by the code they name.",
  category: "Open this view to group ideas by the kind of work they are.",
};

export function GroupingPanel(props: GroupingPanelProps) {
  const { mode, switcher, allStatuses, contextChosen, reading, onRead } = props;
  const state = mode === "subsystem" ? props.subsystems : props.categories;
  let body: ReactNode;
  if (state.kind === "idle") body = <p className="text-text-muted">{idleText[mode]}</p>;
  else if (state.kind === "loading")
    body =
      mode === "subsystem" ? (
        <div className="flex flex-col gap-2">
          <p className="text-text-muted">Reading the tree under every idea…</p>
          <SkeletonTable />
        </div>
      ) : (
        <div className="flex flex-col gap-2">
          <p className="text-text-muted">Reading the taxonomy and grouping…</p>
          <SkeletonText lines={8} />
        </div>
      );
  else if (state.kind === "error")
    body = (
      <div className="flex items-center gap-2">
        <p className="text-red">{state.message}</p>
        <Button size="sm" onClick={onRead}>
          Retry
        </Button>
      </div>
    );
  else if (mode === "subsystem") body = <SubsystemBody {...props} report={state.report as IdeaSubsystemsReport} />;
  else body = <CategoryBody {...props} report={state.report as IdeaCategoriesReport} />;

  return (
    <section aria-label={mode === "subsystem" ? "Ideas by subsystem" : "Ideas by category"} className="flex min-h-0 flex-1 flex-col gap-2 font-sans">
      <div className="flex flex-wrap items-center gap-2">
        {switcher}
        <Button
          size="sm"
          icon={RefreshCw}
          title={mode === "subsystem" ? "Re-read the subsystems" : "Re-read the categories"}
          busy={reading}
          disabled={reading || state.kind === "loading"}
          onClick={onRead}
        >
          Refresh
        </Button>
      </div>
      {allStatuses && <p className="text-text-muted">Grouping covers open ideas only: neither read takes an all-statuses slice.</p>}
      {contextChosen && <p className="text-text-muted">Counts cover every context; only the chosen context’s ideas are listed.</p>}
      <RefreshNote error={state.kind === "ready" ? (state.refreshError ?? null) : null} slow={props.slow ?? null}>
        {state.kind === "ready" && `${state.refreshError ?? ""} (showing the last good report)`}
      </RefreshNote>
      {body}
    </section>
  );
}

function GroupIdeas({ title, groupIds, ideasById, selectedIds, onSelect, onSelectAll, grouped }: GroupingPanelProps & { title: string; grouped: ReadonlyMap<string, Parameters<typeof scoreSummary>[0]> }) {
  if (groupIds.length === 0) return <p className="text-text-muted">Select a group to see its ideas.</p>;
  // A group can hold thousands of ideas: only the rows in the box are drawn.
  return (
    <div className="flex min-h-48 flex-1 flex-col gap-1">
      <div className="flex items-center gap-2">
        <h3 className="text-text">{title}</h3>
        <Button size="xs" onClick={() => onSelectAll(groupIds)}>
          Select all {groupIds.length}
        </Button>
      </div>
      <VirtualList
        label={title}
        count={groupIds.length}
        rowKey={(i) => groupIds[i]!}
        estimate={46}
        renderItem={(i) => {
          const id = groupIds[i]!;
          const idea = ideasById.get(id);
          if (!idea) return null;
          const scores = grouped.get(id) ?? idea;
          return (
            <div
              data-testid="group-idea"
              onClick={(e) => onSelect(id, { range: e.shiftKey, toggle: e.ctrlKey || e.metaKey })}
              className={cx("flex items-start gap-2 border-b border-border px-2 py-1", selectedIds.has(id) && "bg-bg-active")}
            >
              <Checkbox
                data-roving-row
                aria-label={`Select: ${idea.prompt.slice(0, 80)}`}
                checked={selectedIds.has(id)}
                onClick={(e) => e.stopPropagation()}
                onChange={() => onSelect(id, { range: false, toggle: true })}
                className="mt-1"
              />
              <div className="flex min-w-0 flex-col">
                <span className="line-clamp-2 wrap-anywhere text-text">{idea.prompt}</span>
                <span className="text-2xs text-text-muted">
                  {idea.occurrences > 1 ? `seen ${idea.occurrences}× · ` : ""}
                  {scoreSummary(scores)}
                </span>
              </div>
            </div>
          );
        }}
      />
    </div>
  );
}

function SubsystemBody(props: GroupingPanelProps & { report: IdeaSubsystemsReport }) {
  const { report, group, onGroup } = props;
  const { churn } = report;
  const segments = subsystemSegments(report.subsystems, report.total);
  const grouped = useMemo(() => new Map(report.ideas.map((i) => [i.id, i])), [report.ideas]);
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      {churn.rootsFailed > 0 && (
        <p className="text-yellow">
          {churn.rootsFailed} project root(s) could not be read, so their ideas read as not checked rather than as code unchanged.
          {churn.firstError ? ` ${churn.firstError}` : ""}
        </p>
      )}
      {report.subsystems.length === 0 ? (
        <EmptyState title="No ideas to group" description="Nothing in this slice of the registry names a file, so there is nothing to bucket." />
      ) : (
        <>
          <div className="flex shrink-0 flex-col gap-2">
            <div className="flex h-4 w-full overflow-hidden rounded border border-border">
              {segments.map((s) => (
                <button
                  key={s.label}
                  type="button"
                  aria-label={segmentLabel(s)}
                  title={segmentLabel(s)}
                  disabled={s.owner === null}
                  onClick={() => s.owner !== null && onGroup(s.owner)}
                  style={{ width: `${s.share}%`, opacity: s.opacity }}
                  className={cx("h-full", s.tone === "accent" ? "bg-accent" : "bg-text-dim")}
                />
              ))}
            </div>
            <p className="text-2xs text-text-muted">{segments.map((s) => `${s.label} · ${s.count} · ${s.share.toFixed(1)}%`).join("   ")}</p>
            <VirtualTable
              label="Subsystems"
              count={report.subsystems.length}
              rowKey={(i) => report.subsystems[i]!.owner}
              maxHeight="30vh"
              header={
                <>
                  <HeaderCell>Subsystem</HeaderCell>
                  <HeaderCell numeric>Count</HeaderCell>
                </>
              }
              renderRow={(i, place) => {
                const s = report.subsystems[i]!;
                return (
                  <tr
                    {...place}
                    tabIndex={0}
                    aria-selected={group === s.owner}
                    onClick={() => onGroup(s.owner)}
                    onKeyDown={(e) => {
                      if (e.key === "Enter" || e.key === " ") {
                        e.preventDefault();
                        onGroup(s.owner);
                      }
                    }}
                    className={cx("cursor-default", group === s.owner && "bg-bg-active")}
                  >
                    <Cell>
                      <CellLine text={s.owner} />
                    </Cell>
                    <Cell numeric>{s.total}</Cell>
                  </tr>
                );
              }}
            />
          </div>
          <GroupIdeas {...props} title={group ?? "Ideas"} grouped={grouped} />
        </>
      )}
    </div>
  );
}

function CategoryBody(props: GroupingPanelProps & { report: IdeaCategoriesReport }) {
  const { report, group, onGroup } = props;
  const { staleness } = report;
  const chosen = report.categories.find((c) => c.slug === group);
  const grouped = useMemo(() => new Map(report.ideas.map((i) => [i.id, i])), [report.ideas]);
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      {staleness.stale && (
        <p className="text-yellow">
          {staleness.unclassified} of {report.classified} ruled ideas fit no category, above the {staleness.threshold} threshold. The taxonomy may
          be missing a kind of work; re-induce it with orlim-ideas induce-categories --force.
        </p>
      )}
      <p className="text-text-muted">
        {report.total} ideas · {report.classified} ruled · {staleness.unruled} unruled
      </p>
      {report.categories.length === 0 ? (
        <EmptyState title="No categories" description="This partition has no taxonomy yet. Run orlim-ideas induce-categories to propose one." />
      ) : (
        <>
          <div className="grid max-h-[40vh] shrink-0 grid-cols-2 gap-2 overflow-auto">
            {report.categories.map((c) => (
              <button
                key={c.slug}
                type="button"
                title={c.description}
                aria-pressed={group === c.slug}
                onClick={() => onGroup(c.slug)}
                className={cx("flex flex-col items-start gap-1 rounded border p-2 text-left", group === c.slug ? "border-accent" : "border-border")}
              >
                <span className="text-text">{c.name}</span>
                {c.pseudo && (
                  <span className="text-2xs text-text-muted" title="Not a kind of work: a count of ideas nothing has placed.">
                    not a category
                  </span>
                )}
                <span className="text-text-muted">{c.size} ideas</span>
                <span className="flex flex-wrap gap-1">
                  {c.owners.slice(0, 4).map((o) => (
                    <Badge key={o.owner} tone="muted">
                      {o.owner} {o.count}
                    </Badge>
                  ))}
                  {c.owners.length > 4 && <Badge tone="dim">+{c.owners.length - 4} more</Badge>}
                </span>
              </button>
            ))}
          </div>
          <GroupIdeas {...props} title={chosen?.name ?? "Ideas"} grouped={grouped} />
        </>
      )}
    </div>
  );
}
