import { useState } from "react";
import { Lock, Plus, RefreshCw, User } from "lucide-react";
import { ContextFilter } from "../../contexts/ContextFilter";
import { useContextSelection } from "../../contexts/hooks";
import { schedulerList, type Schedule } from "../../services/scheduler/client";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { useRead } from "../../utils/reads";
import { FILTERS, visibleSchedules, type ScheduleFilter } from "./model";
import { ScheduleDetailPanel } from "./ScheduleDetailPanel";
import { ScheduleForm } from "./ScheduleForm";
import { ScheduleTable } from "./ScheduleTable";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

type FormState = { kind: "none" } | { kind: "create" } | { kind: "edit"; schedule: Schedule };

function Toggle({ label, on, icon: Icon, onToggle }: { label: string; on: boolean; icon: typeof Lock; onToggle: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      title={`${on ? "Hide" : "Show"} ${label.toLowerCase()} schedules`}
      onClick={onToggle}
      className={cx("inline-flex items-center gap-1 rounded border px-2 py-0.5", on ? "border-accent text-text" : "border-border text-text-dim")}
    >
      <Icon size={11} aria-hidden />
      {label}
    </button>
  );
}

export function SchedulerView() {
  const { selectedContextId, loaded } = useContextSelection();
  const [status, setStatus] = useState<ScheduleFilter>("all");
  const [showSystem, setShowSystem] = useState(true);
  const [showUser, setShowUser] = useState(true);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [form, setForm] = useState<FormState>({ kind: "none" });
  const [ratio, setRatio] = useSplitRatio("board:scheduler-split-ratio", 0.55, 0.25);

  // A new filter or context starts over at "Loading schedules…"; a reload after an
  // action, a fire, a deletion, a saved form or "Refresh" reads under what is shown.
  const { state: list, refresh } = useRead(
    () =>
      schedulerList({
        ...(status !== "all" ? { status } : {}),
        ...(selectedContextId !== null ? { contextId: selectedContextId } : {}),
      }),
    { key: `${status}|${selectedContextId}`, enabled: loaded },
  );
  const reload = () => void refresh();
  const visible = list.kind === "ready" ? visibleSchedules(list.value, showSystem, showUser) : [];
  const selected = visible.find((s) => s.id === selectedId) ?? null;

  let content;
  if (list.kind === "loading") content = <p className="text-text-muted">Loading schedules…</p>;
  else if (list.kind === "failed") content = <ReadFailed onRetry={reload}>scheduler list failed, {list.message}</ReadFailed>;
  else if (list.value.length === 0)
    content =
      selectedContextId === null ? (
        <p className="text-text-muted">
          No schedules{status !== "all" ? ` with status “${status}”` : ""}, add one with <em>New schedule</em>.
        </p>
      ) : (
        <p className="text-text-muted">No schedules match the current filters.</p>
      );
  else if (visible.length === 0) content = <p className="text-text-muted">No schedules match the current filters, toggle System / User back on.</p>;
  else {
    const table = <ScheduleTable schedules={visible} selectedId={selectedId} onSelect={setSelectedId} />;
    content = selected ? (
      <SplitPane
        ratio={ratio}
        onRatioChange={setRatio}
        minRatio={0.25}
        rightKey={selected.id}
        left={<div className="h-full overflow-auto">{table}</div>}
        right={
          <ScheduleDetailPanel
            schedule={selected}
            onClose={() => setSelectedId(null)}
            onEdit={() => {
              setSelectedId(null);
              setForm({ kind: "edit", schedule: selected });
            }}
            onChanged={reload}
            onDeleted={() => {
              setSelectedId(null);
              reload();
            }}
          />
        }
      />
    ) : (
      table
    );
  }

  return (
    <div data-testid="scheduler-view" className={pageClass}>
      <PageHeader>
        <PageTitle>Scheduler</PageTitle>
        <div className="ml-auto flex items-center gap-2">
          <Button icon={RefreshCw} onClick={reload}>
            Refresh
          </Button>
          <Button
            variant="accent"
            icon={Plus}
            onClick={() => {
              setSelectedId(null);
              setForm({ kind: "create" });
            }}
          >
            New schedule
          </Button>
        </div>
      </PageHeader>
      <div className="flex flex-wrap items-center gap-2 font-sans">
        {FILTERS.map((f) => (
          <button
            key={f}
            type="button"
            aria-pressed={status === f}
            onClick={() => {
              setStatus(f);
              setSelectedId(null);
            }}
            className={cx("rounded border px-2 py-0.5", status === f ? "border-accent text-text" : "border-border text-text-muted")}
          >
            {f}
          </button>
        ))}
        <ContextFilter />
        <span aria-hidden className="mx-1 h-4 w-px bg-border" />
        <Toggle
          label="System"
          icon={Lock}
          on={showSystem}
          onToggle={() => {
            setShowSystem((v) => !v);
            setSelectedId(null);
          }}
        />
        <Toggle
          label="User"
          icon={User}
          on={showUser}
          onToggle={() => {
            setShowUser((v) => !v);
            setSelectedId(null);
          }}
        />
      </div>
      {list.kind === "ready" && (
        <RefreshNote error={list.refreshError} testId="scheduler-refresh-note">{`scheduler list refresh failed, showing the last good list: ${list.refreshError}`}</RefreshNote>
      )}
      <div className="min-h-0 flex-1">
        {form.kind === "none" ? (
          <div className="h-full overflow-auto">{content}</div>
        ) : (
          <SplitPane
            ratio={ratio}
            onRatioChange={setRatio}
            minRatio={0.25}
            left={<div className="h-full overflow-auto">{content}</div>}
            right={
              <ScheduleForm
                key={form.kind === "edit" ? form.schedule.id : "create"}
                editing={form.kind === "edit" ? form.schedule : null}
                selectedContextId={selectedContextId}
                onClose={() => setForm({ kind: "none" })}
                onSaved={() => {
                  setForm({ kind: "none" });
                  reload();
                }}
              />
            }
          />
        )}
      </div>
    </div>
  );
}
