import { useState } from "react";
import { Ban, ChevronDown, ChevronRight, Lock, Pause, Pencil, Play, Trash2, Zap } from "lucide-react";
import type { Schedule } from "../../services/scheduler/client";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { CopyButton } from "../../ui/CopyButton";
import { DetailHeader } from "../../ui/DetailHeader";
import { DetailRow } from "../../ui/DetailRow";
import { SystemBadge } from "../../ui/SystemBadge";
import type { Action } from "../../utils/actions";
import { useClockFormat } from "../../utils/clock-format";
import {
  SCHEDULE_STATUS_CLASSES,
  isSystemSchedule,
  stateActionOf,
  type ScheduleVerb,
  taskDetail,
  taskExpandable,
  taskSummary,
  triggerText,
} from "./model";
import { RunHistory } from "./RunHistory";

const icons = { pause: Pause, ban: Ban, play: Play };

function StateToggleButton({ schedule, action }: { schedule: Schedule; action: Action<ScheduleVerb, unknown> }) {
  const offered = stateActionOf(schedule);
  if (!offered) return null;
  const running = action.runningWith(offered.action);
  return (
    <Button size="sm" tone={offered.tone} icon={icons[offered.icon]} busy={running} disabled={action.busy} onClick={() => void action.run(offered.action)}>
      {running ? `${offered.label}…` : offered.label}
    </Button>
  );
}

export interface ScheduleDetailPanelProps {
  schedule: Schedule;
  /** The schedule's actions (the view's, so they outlive the panel). */
  action: Action<ScheduleVerb, unknown>;
  onClose: () => void;
  onEdit: () => void;
}

export function ScheduleDetailPanel({ schedule, action, onClose, onEdit }: ScheduleDetailPanelProps) {
  const { formatTimestamp } = useClockFormat();
  const [reloadCounter, setReloadCounter] = useState(0);
  const [expanded, setExpanded] = useState(false);
  const system = isSystemSchedule(schedule);
  const expandable = taskExpandable(schedule.payload);
  const fire = () =>
    void action.run("fire").then((answer) => {
      if (answer?.ok) setReloadCounter((n) => n + 1);
    });
  const firing = action.runningWith("fire");
  const Chevron = expanded ? ChevronDown : ChevronRight;
  const label = schedule.label ?? schedule.name ?? schedule.id.slice(0, 8);
  return (
    <section aria-label="Schedule detail" className="flex h-full min-h-0 flex-col gap-3 overflow-auto rounded border border-border bg-surface p-3 font-mono">
      <DetailHeader
        title={
          <>
            schedule : <b title={`${label}\n${schedule.id}`}>{label}</b>
          </>
        }
        closeLabel="Close schedule detail"
        onClose={onClose}
      >
        {system && <SystemBadge />}
      </DetailHeader>
      <div className="flex flex-col gap-1">
        <DetailRow label="id">
          <span className="font-mono select-all">{schedule.id}</span> <CopyButton text={schedule.id} label="schedule id" />
        </DetailRow>
        <DetailRow label="status">
          <span className={SCHEDULE_STATUS_CLASSES[schedule.status] ?? "text-text-muted"}>{schedule.status}</span>
        </DetailRow>
        <DetailRow label="kind">{schedule.kind}</DetailRow>
        <DetailRow label="trigger">{triggerText(schedule, formatTimestamp)}</DetailRow>
        <DetailRow label="dispatch">
          <span className="inline-flex items-start gap-1">
            {expandable && (
              <button
                type="button"
                aria-expanded={expanded}
                aria-label={expanded ? "Collapse dispatch detail" : "Expand dispatch detail"}
                onClick={() => setExpanded((e) => !e)}
                className="text-text-muted hover:text-text"
              >
                <Chevron size={12} aria-hidden />
              </button>
            )}
            <span>{taskSummary(schedule.payload)}</span>
          </span>
          {expanded && <pre className="mt-1 whitespace-pre-wrap text-text-muted">{taskDetail(schedule.payload)}</pre>}
        </DetailRow>
        <DetailRow label="caller">{schedule.caller}</DetailRow>
        <DetailRow label="priority">{schedule.priority}</DetailRow>
        <DetailRow label="overlap">{schedule.overlapPolicy ?? "—"}</DetailRow>
        <DetailRow label="misfire">{schedule.misfirePolicy ?? "—"}</DetailRow>
        <DetailRow label="next fire">{formatTimestamp(schedule.nextFireAt)}</DetailRow>
        <DetailRow label="last fire">{formatTimestamp(schedule.lastFireAt)}</DetailRow>
        <DetailRow label="created">{formatTimestamp(schedule.createdAt)}</DetailRow>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <Button size="sm" tone="green" icon={Zap} busy={firing} disabled={action.busy} onClick={fire}>
          {firing ? "Running…" : "Run now"}
        </Button>
        {system ? (
          <>
            <StateToggleButton schedule={schedule} action={action} />
            <span className="flex items-center gap-1 font-sans text-text-dim">
              <Lock size={11} aria-hidden />
              Registry-managed, edit the maintenance registry to change what it runs
            </span>
          </>
        ) : (
          <>
            <Button size="sm" icon={Pencil} disabled={action.busy} onClick={onEdit}>
              Edit
            </Button>
            <StateToggleButton schedule={schedule} action={action} />
            <ConfirmButton label="Delete" icon={Trash2} busy={action.runningWith("delete")} disabled={action.busy} onConfirm={() => void action.run("delete")} />
          </>
        )}
      </div>
      <RunHistory schedule={schedule} reloadCounter={reloadCounter} />
    </section>
  );
}
