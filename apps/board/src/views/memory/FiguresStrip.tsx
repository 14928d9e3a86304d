import type { ReactNode } from "react";
import type { ContextId, ContextInventory, ContextProjectsState } from "../../contexts";
import type { MemoryFilter, MemoryStats } from "../../services/memory/client";
import { cx } from "../../ui/cx";
import { Truncate } from "../../ui/Truncate";
import { labelOrRemoved } from "../../utils/format";
import { isPressed, judgeChip, projectLabelsFor, type FilterChoice, type StatsView } from "./model";

type Tone = "default" | "strong" | "warn" | "dim";

const toneClass: Record<Tone, string> = { default: "text-text", strong: "text-accent", warn: "text-yellow", dim: "text-text-dim" };

interface ChipProps {
  label: ReactNode;
  count: number;
  tone?: Tone;
  title?: string;
  pressed?: boolean;
  onClick?: () => void;
}

function Chip({ label, count, tone = "default", title, pressed, onClick }: ChipProps) {
  const body = (
    <>
      {typeof label === "string" ? <Truncate text={label} /> : <span>{label}</span>} <b className="tabular-nums">{count}</b>
    </>
  );
  const base = "inline-flex max-w-[min(100%,16rem)] items-center gap-1 rounded border px-2 py-0.5";
  if (!onClick)
    return (
      <span title={title} className={cx(base, "border-transparent", toneClass[tone])}>
        {body}
      </span>
    );
  return (
    <button
      type="button"
      title={title}
      aria-pressed={pressed}
      onClick={onClick}
      className={cx(
        base,
        "transition-colors hover:border-border-bright focus-visible:ring-2 focus-visible:ring-focus-ring focus-visible:outline-none",
        pressed ? "border-accent bg-bg-active text-accent" : cx("border-border", toneClass[tone]),
      )}
    >
      {body}
    </button>
  );
}

export interface FiguresStripProps {
  figures: StatsView;
  filter: MemoryFilter;
  inventory: Pick<ContextInventory, "global" | "nameOf">;
  selectedContextId: string | null;
  projects: Pick<ContextProjectsState, "contextOfProject" | "bareNameById" | "nameById">;
  nowMs: number;
  onToggle: (choice: FilterChoice) => void;
  onShowReview: () => void;
}

export function FiguresStrip({ figures, filter, inventory, selectedContextId, projects, nowMs, onToggle, onShowReview }: FiguresStripProps) {
  const pill = (label: string, count: number, choice: FilterChoice, tone: Tone = "default") => (
    <Chip key={label} label={label} count={count} tone={tone} pressed={isPressed(filter, choice)} onClick={() => onToggle(choice)} />
  );
  const globalPill = (stats: MemoryStats) => (stats.byScope.global > 0 ? pill("Global", stats.byScope.global, { kind: "global" }) : null);
  const pending = (stats: MemoryStats) => stats.byStatus.pending ?? 0;
  const rejectedPill = (stats: MemoryStats) => {
    const n = stats.byStatus.rejected ?? 0;
    return n > 0 ? pill("Rejected", n, { kind: "status", status: "rejected" }, "dim") : null;
  };
  const judge = (stats: MemoryStats) => {
    const chip = judgeChip(stats.recallJudge, nowMs);
    return <Chip label={chip.label} count={chip.count} tone={chip.tone} title={chip.title} />;
  };
  const projectPills = (stats: MemoryStats, store?: ContextId) =>
    stats.byProject.map((p) => {
      const labels = store === undefined ? projects.nameById : projectLabelsFor(p.projectId, store, projects.contextOfProject, projects.bareNameById, projects.nameById);
      const { label, removed } = labelOrRemoved(p.projectId, labels);
      return (
        <Chip
          key={p.projectId}
          label={label}
          count={p.count}
          tone={removed ? "dim" : "default"}
          pressed={isPressed(filter, { kind: "project", projectId: p.projectId })}
          onClick={() => onToggle({ kind: "project", projectId: p.projectId })}
        />
      );
    });
  const separator = (stats: MemoryStats) => (stats.byProject.length > 0 ? <span className="text-text-dim">|</span> : null);
  const pendingButton = (stats: MemoryStats) =>
    pending(stats) > 0 ? <Chip label="Pending" count={pending(stats)} tone="warn" onClick={onShowReview} /> : null;

  let body: ReactNode;
  if (figures.kind === "per-context") {
    const globalStore = inventory.global[0]?.store;
    body = (
      <div className="grid grid-cols-[max-content_minmax(0,1fr)] items-center gap-x-3 gap-y-1">
        {figures.groups.map(({ target, stats }) =>
          stats === null ? null : (
            <div key={String(target.store)} className="contents">
              <Truncate className="max-w-[min(16rem,30cqw)] font-bold text-text" text={inventory.nameOf(target.store)} />
              <div className="flex flex-wrap items-center gap-1.5">
                <Chip label="Total" count={stats.total} tone="strong" />
                {target.store === globalStore && globalPill(stats)}
                {target.store === globalStore && pendingButton(stats)}
                {rejectedPill(stats)}
                {judge(stats)}
                {separator(stats)}
                {projectPills(stats, target.store)}
              </div>
            </div>
          ),
        )}
      </div>
    );
  } else if (figures.personal !== undefined) {
    const { stats, personal } = figures;
    body = (
      <div className="flex flex-wrap items-center gap-1.5">
        {stats && (
          <>
            <Truncate className="max-w-[min(16rem,30cqw)] font-bold text-text" text={inventory.nameOf(selectedContextId)} />
            <Chip label="Total" count={stats.total} tone="strong" />
            {rejectedPill(stats)}
            {judge(stats)}
            {projectPills(stats)}
          </>
        )}
        {personal && (
          <>
            <span className="text-text-dim">|</span>
            <b className="text-text">Personal</b>
            {globalPill(personal)}
            {pendingButton(personal)}
          </>
        )}
      </div>
    );
  } else if (figures.stats) {
    const stats = figures.stats;
    body = (
      <div className="flex flex-wrap items-center gap-1.5">
        <Chip label="Total" count={stats.total} tone="strong" />
        {globalPill(stats)}
        {pending(stats) > 0 && pill("Pending", pending(stats), { kind: "status", status: "pending" }, "warn")}
        {rejectedPill(stats)}
        {judge(stats)}
        {separator(stats)}
        {projectPills(stats)}
      </div>
    );
  }
  return (
    <div role="group" aria-label="Memory figures" className="rounded border border-border bg-surface px-3 py-2 text-xs">
      {body}
    </div>
  );
}
