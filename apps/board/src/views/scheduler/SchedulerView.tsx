import { useCallback, useEffect, useState } from "react";
import { Lock, Plus, RefreshCw, User } from "lucide-react";
import { ContextFilter } from "../../contexts/ContextFilter";
import { useContextSelection } from "../../contexts/hooks";
import { schedulerList, type Schedule } from "../../services/scheduler/client";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { FILTERS, visibleSchedules, type ScheduleFilter } from "./model";
import { ScheduleDetailPanel } from "./ScheduleDetailPanel";
import { ScheduleForm } from "./ScheduleForm";
import { ScheduleTable } from "./ScheduleTable";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

type ListState = { kind: "loading" } | { kind: "error"; message: string } | { kind: "ready"; schedules: Schedule[] };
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
  const [list, setList] = useState<ListState>({ kind: "loading" });
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [form, setForm] = useState<FormState>({ kind: "none" });
  const [ratio, setRatio] = useSplitRatio("board:scheduler-split-ratio", 0.55, 0.25);

  const load = useCallback(
    async (showLoading: boolean) => {
      if (showLoading) setList({ kind: "loading" });
      const answer = await schedulerList({
        ...(status !== "all" ? { status } : {}),
        ...(selectedContextId !== null ? { contextId: selectedContextId } : {}),
      });
      setList(answer.ok ? { kind: "ready", schedules: answer.value } : { kind: "error", message: answer.error.message });
    },
    [status, selectedContextId],
  );

  useEffect(() => {
    if (loaded) void load(true);
  }, [loaded, load]);

  const reload = () => void load(false);
  const visible = list.kind === "ready" ? visibleSchedules(list.schedules, showSystem, showUser) : [];
  const selected = visible.find((s) => s.id === selectedId) ?? null;

  let content;
  if (list.kind === "loading") content = <p className="text-text-muted">Loading schedules…</p>;
  else if (list.kind === "error") content = <p className="rounded bg-red-light px-3 py-2 text-red">scheduler list failed, {list.message}</p>;
  else if (list.schedules.length === 0)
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
          <Button icon={RefreshCw} onClick={() => void load(true)}>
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
