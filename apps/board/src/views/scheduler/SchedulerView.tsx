import { useState } from "react";
import { Lock, Plus, RefreshCw, User } from "lucide-react";
import type { Result } from "../../bridge/result";
import { ContextFilter } from "../../contexts/ContextFilter";
import { useContextSelection } from "../../contexts/hooks";
import { schedulerDelete, schedulerFire, schedulerList, schedulerTransition, type Schedule } from "../../services/scheduler/client";
import { Button } from "../../ui/Button";
import { cx } from "../../ui/cx";
import { ListDetail } from "../../ui/ListDetail";
import { useSplitRatio } from "../../ui/SplitPane";
import { toastError, toastSuccess } from "../../ui/toast-store";
import { useActions } from "../../utils/actions";
import { useRead } from "../../utils/reads";
import { FILTERS, scheduleDoneText, visibleSchedules, type ScheduleFilter, type ScheduleVerb } from "./model";
import { ScheduleDetailPanel } from "./ScheduleDetailPanel";
import { ScheduleForm } from "./ScheduleForm";
import { ScheduleTable } from "./ScheduleTable";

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
  const { state: list, refresh, ask, askedReading, slow } = useRead(
    () =>
      schedulerList({
        ...(status !== "all" ? { status } : {}),
        ...(selectedContextId !== null ? { contextId: selectedContextId } : {}),
      }),
    { key: `${status}|${selectedContextId}`, enabled: loaded },
  );
  const reload = () => void refresh();
  // A schedule's actions, one at a time per schedule; each stays busy until the list it asked for lands.
  const scheduleActions = useActions(
    (verb: ScheduleVerb, id: string): Promise<Result<unknown>> =>
      verb === "fire" ? schedulerFire(id) : verb === "delete" ? schedulerDelete(id) : schedulerTransition(verb, id),
    {
      onSuccess: (_, verb) => {
        toastSuccess(scheduleDoneText(verb));
        if (verb === "delete") setSelectedId(null);
        return refresh();
      },
      onFailure: toastError,
    },
  );
  const visible = list.kind === "ready" ? visibleSchedules(list.value, showSystem, showUser) : [];
  const selected = visible.find((s) => s.id === selectedId) ?? null;

  const empty = (schedules: readonly Schedule[]) => {
    if (schedules.length === 0)
      return selectedContextId === null ? (
        <p className="text-text-muted">
          No schedules{status !== "all" ? ` with status “${status}”` : ""}, add one with <em>New schedule</em>.
        </p>
      ) : (
        <p className="text-text-muted">No schedules match the current filters.</p>
      );
    return <p className="text-text-muted">No schedules match the current filters, toggle System / User back on.</p>;
  };

  const detail =
    form.kind !== "none" ? (
      <ScheduleForm
        key={form.kind === "edit" ? form.schedule.id : "create"}
        editing={form.kind === "edit" ? form.schedule : null}
        selectedContextId={selectedContextId}
        onClose={() => setForm({ kind: "none" })}
        onSaved={async () => {
          await refresh();
          setForm({ kind: "none" });
        }}
      />
    ) : selected ? (
      <ScheduleDetailPanel
        schedule={selected}
        action={scheduleActions.of(selected.id)}
        onClose={() => setSelectedId(null)}
        onEdit={() => {
          setSelectedId(null);
          setForm({ kind: "edit", schedule: selected });
        }}
      />
    ) : null;

  return (
    <ListDetail
      testId="scheduler-view"
      title="Scheduler"
      actions={
        <>
          <Button icon={RefreshCw} busy={askedReading} onClick={() => void ask()}>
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
        </>
      }
      wide={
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
      }
      read={list}
      slow={slow}
      loading={<p className="text-text-muted">Loading schedules…</p>}
      failureText={(message) => `scheduler list failed, ${message}`}
      refreshText={(message) => `scheduler list refresh failed, showing the last good list: ${message}`}
      onRetry={reload}
      detail={detail}
      detailKey={form.kind === "edit" ? `edit-${form.schedule.id}` : form.kind === "create" ? "create" : selected?.id}
      onCloseDetail={() => {
        if (form.kind !== "none") setForm({ kind: "none" });
        else setSelectedId(null);
      }}
      split={{ ratio, onRatioChange: setRatio, minRatio: 0.25 }}
    >
      {(schedules) => {
        const shown = visibleSchedules(schedules, showSystem, showUser);
        return shown.length === 0 ? empty(schedules) : <ScheduleTable schedules={shown} selectedId={selectedId} onSelect={setSelectedId} />;
      }}
    </ListDetail>
  );
}
