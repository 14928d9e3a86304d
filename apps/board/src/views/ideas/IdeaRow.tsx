import { memo, type MouseEvent } from "react";
import { LoaderCircle, Pin } from "lucide-react";
import { ContextLabel } from "../../contexts/ContextLabel";
import type { Idea } from "../../services/ideas/records";
import { shortId } from "../../services/ideas/records";
import { Badge, ScopeBadge, type BadgeTone } from "../../ui/Badge";
import { cx } from "../../ui/cx";
import { rovingRowSelector } from "../../ui/roving-focus";
import { useClockFormat } from "../../utils/clock-format";
import { isStrongSource, olderThanDays, scoreTitle, type Activity } from "./model";
import { Checkbox } from "../../ui/Checkbox";

const kindTone: Record<string, BadgeTone> = { feature: "green", process: "yellow", "rule-gap": "purple" };
export const rowSelector = rovingRowSelector;

function Score({ axis, value, source }: { axis: string; value: number | null; source: string | null }) {
  if (value === null)
    return (
      <span className="text-text-muted" title={`${axis} is unscored`}>
        {axis} unscored
      </span>
    );
  return (
    <span className={isStrongSource(source) ? "text-text" : "text-text-muted"} title={scoreTitle(axis, source)}>
      {axis} {value}
    </span>
  );
}

export interface IdeaRowProps {
  idea: Idea;
  selected: boolean;
  activity: Activity;
  projectLabel: { label: string; removed: boolean } | null;
  now: number;
  onSelect: (id: string, mods: { range: boolean; toggle: boolean }) => void;
  /** Its pin or unpin is out (or the list read it asked for). */
  pinning: boolean;
  onTogglePin: (idea: Idea) => void;
}

export const IdeaRow = memo(function IdeaRow({ idea, selected, activity, projectLabel, now, onSelect, pinning, onTogglePin }: IdeaRowProps) {
  const { formatTimestamp } = useClockFormat();
  const click = (event: MouseEvent) => onSelect(idea.id, { range: event.shiftKey, toggle: event.ctrlKey || event.metaKey });
  const stale = idea.status === "open" && olderThanDays(idea.createdAt, 30, now);
  const tint =
    activity === "processing"
      ? "border-l-accent bg-accent-tint"
      : activity === "verifying"
        ? cx("border-l-yellow", selected ? "bg-yellow-light" : "bg-yellow-light/50")
        : selected
          ? "border-l-transparent bg-bg-active"
          : "border-l-transparent hover:bg-bg-active";
  return (
    <div
      data-testid="idea-row"
      data-idea-id={idea.id}
      onClick={click}
      className={cx("flex cursor-default items-start gap-2 border-b border-l-2 border-b-border px-2 py-1.5", tint)}
    >
      <Checkbox
        data-roving-row
        aria-label={`Select: ${idea.prompt.slice(0, 80)}`}
        checked={selected}
        onClick={(e) => e.stopPropagation()}
        onChange={() => onSelect(idea.id, { range: false, toggle: true })}
        // The row's first stop: Enter opens the idea as a click on the row does.
        onKeyDown={(e) => {
          if (e.key !== "Enter") return;
          e.preventDefault();
          onSelect(idea.id, { range: e.shiftKey, toggle: e.ctrlKey || e.metaKey });
        }}
        className="mt-1"
      />
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <p className="line-clamp-2 wrap-anywhere text-text" title={idea.prompt}>
          {idea.prompt}
        </p>
        <div className="flex flex-wrap items-center gap-1.5 text-2xs">
          <Badge tone={kindTone[idea.kind] ?? "muted"}>{idea.kind}</Badge>
          {idea.pinned && <Badge tone="accent">pinned</Badge>}
          {activity === "processing" && (
            <span className="inline-flex items-center gap-1 text-accent">
              <LoaderCircle size={11} className="animate-spin" aria-hidden />
              Processing
            </span>
          )}
          {activity === "verifying" && (
            <span className="inline-flex items-center gap-1 text-yellow">
              <LoaderCircle size={11} className="animate-spin" aria-hidden />
              Verifying
            </span>
          )}
          <ScopeBadge scope={idea.scope} />
          {projectLabel && <Badge tone={projectLabel.removed ? "dim" : "blue"}>{projectLabel.label}</Badge>}
          <ContextLabel contextId={idea.contextId} />
          {(idea.impact !== null || idea.effort !== null) && (
            <>
              <Score axis="impact" value={idea.impact} source={idea.impactSource} />
              <Score axis="effort" value={idea.effort} source={idea.effortSource} />
            </>
          )}
          {idea.occurrences > 1 && <span className="text-yellow">seen {idea.occurrences}×</span>}
          {idea.triageState === "resolution-proposed" ? (
            <Badge tone="yellow">maybe done</Badge>
          ) : idea.triageState ? (
            <Badge tone="muted">checking</Badge>
          ) : null}
          {idea.cullNote ? <Badge tone="red">{idea.status === "dismissed" ? "culled" : "cull proposed"}</Badge> : null}
          {idea.mergedInto && <span className="text-text-muted">merged into {shortId(idea.mergedInto)}</span>}
          <span className={stale ? "text-yellow" : "text-text-muted"}>{formatTimestamp(idea.createdAt)}</span>
        </div>
      </div>
      <button
        type="button"
        title={idea.pinned ? "Remove from your working set" : "Add to your working set"}
        aria-label={idea.pinned ? "Remove from your working set" : "Add to your working set"}
        aria-pressed={idea.pinned}
        disabled={pinning}
        onClick={(e) => {
          e.stopPropagation();
          onTogglePin(idea);
        }}
        className={cx("mt-0.5 rounded p-1 hover:bg-bg-active", idea.pinned ? "text-accent" : "text-text-muted")}
      >
        {pinning ? <LoaderCircle size={13} className="animate-spin" aria-hidden /> : <Pin size={13} fill={idea.pinned ? "currentColor" : "none"} aria-hidden />}
      </button>
    </div>
  );
});
