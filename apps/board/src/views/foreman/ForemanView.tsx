import { useEffect, useRef, useState } from "react";
import { Power, PowerOff, RefreshCw, RotateCw } from "lucide-react";
import { ok, type Result } from "../../bridge/result";
import { foremanDown, foremanRestart, foremanUp } from "../../services/foreman/client";
import { actionSettleMs, maintenanceOf } from "../../services/foreman/report";
import { useForemanStatus } from "../../services/foreman/status";
import { supervisorRestart, supervisorStart, supervisorStop } from "../../services/foreman/supervisor";
import { Button } from "../../ui/Button";
import { useDetailFocus } from "../../ui/detail-focus";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { toast, toastSuccess } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { useNow } from "../../utils/use-now";
import { ForemanOutcomePanel } from "./ForemanOutcomePanel";
import { controlsState, outcomeToast, restartOutcome, type ActionId, type ForemanOutcome } from "./model";
import { ServiceDetailPanel } from "./ServiceDetailPanel";
import { ServicesTable } from "./ServicesTable";
import { SupervisorPill } from "./SupervisorPill";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

/** What one action's body answers: an outcome to record, or a toast only (the supervisor actions). */
type ActionAnswer = { outcome: ForemanOutcome } | { toast: string };
/** A stack action; `force` for a service's restart through its lease. */
type ForemanAction = { id: ActionId; force: boolean };

const actionLabels: Partial<Record<ActionId, string>> = {
  up: "Up",
  down: "Down",
  restart: "Restart",
  "supervisor:stop": "Stop supervisor",
  "supervisor:start": "Start supervisor",
  "supervisor:restart": "Restart supervisor",
};
const labelOf = (id: ActionId) => actionLabels[id] ?? `Restart ${id.slice("restart:".length)}`;

const recorded = <T,>(answer: Result<T>, label: string, outcome: (value: T) => ForemanOutcome): ActionAnswer =>
  answer.ok ? { outcome: outcome(answer.value) } : { outcome: { action: "error", label, message: answer.error.message } };

export function ForemanView() {
  const { status, slow, refresh, setActionInFlight } = useForemanStatus();
  const [outcome, setOutcome] = useState<ForemanOutcome | null>(null);
  const [selected, setSelected] = useState<string | null>(null);
  const [ratio, setRatio] = useSplitRatio("board:foreman-split-ratio", 0.55, 0.3);
  const settleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Only a held maintenance lease changes with the clock (reconciling, then stalled).
  const report = status.kind === "ready" ? status.report : null;
  const now = useNow(1000, report !== null && maintenanceOf(report)?.held === true);

  // Leaving the view ends the fast poll it asked for.
  useEffect(
    () => () => {
      if (settleTimer.current) clearTimeout(settleTimer.current);
      setActionInFlight(false);
    },
    [setActionInFlight],
  );

  // One stack action at a time; after its answer it stays busy until the check it asks for lands.
  const action = useAction(
    async ({ id, force }: ForemanAction): Promise<Result<ActionAnswer>> => {
      setActionInFlight(true);
      setOutcome(null);
      try {
        return ok(await bodyOf(id, force));
      } catch (error) {
        // A call that throws instead of failing still ends in an outcome and a toast.
        return ok({ outcome: { action: "error", label: labelOf(id), message: error instanceof Error ? error.message : String(error) } });
      }
    },
    {
      onSuccess: async (answer, { id }) => {
        if ("outcome" in answer) {
          setOutcome(answer.outcome);
          const t = outcomeToast(answer.outcome);
          toast(t.kind, t.message);
        } else toastSuccess(answer.toast);
        await refresh();
        const settle = actionSettleMs(id);
        if (settle === 0) return setActionInFlight(false);
        if (settleTimer.current) clearTimeout(settleTimer.current);
        settleTimer.current = setTimeout(() => {
          settleTimer.current = null;
          setActionInFlight(false);
        }, settle);
      },
    },
  );
  const actionId = action.state.kind === "running" ? action.state.input.id : null;
  const run = (id: ActionId, force = false) => void action.run({ id, force });

  const bodyOf = async (id: ActionId, force: boolean): Promise<ActionAnswer> => {
    const label = labelOf(id);
    const supervisor = (done: string, answer: Result<string>): ActionAnswer =>
      answer.ok ? { toast: done } : { outcome: { action: "error", label, message: answer.error.message } };
    switch (id) {
      case "up":
        return recorded(await foremanUp(), label, (r) => ({ action: "up", report: r }));
      case "down":
        return recorded(await foremanDown(), label, (r) => ({ action: "down", report: r }));
      case "supervisor:stop":
        return supervisor("Supervisor stopped", await supervisorStop());
      case "supervisor:start":
        return supervisor("Supervisor started", await supervisorStart());
      case "supervisor:restart":
        return supervisor("Supervisor restarted", await supervisorRestart());
      default: {
        const name = id === "restart" ? undefined : id.slice("restart:".length);
        return recorded(await foremanRestart(name, { force }), label, restartOutcome);
      }
    }
  };

  const restart = (name: string | undefined, force: boolean) => run(name ? `restart:${name}` : "restart", force);

  const controls = controlsState(report, actionId !== null, now);
  const selectedService = report && selected ? report.services[selected] : undefined;

  const focus = useDetailFocus({ open: selectedService !== undefined, detailKey: selected ?? undefined, onClose: () => setSelected(null) });
  const table = report && (
    <div {...focus.list} className="h-full min-h-0">
      <ServicesTable
        report={report}
        lease={controls.lease}
        selected={selectedService ? selected : null}
        onSelect={setSelected}
        disabled={controls.disabled}
        actionId={actionId}
        onRestart={(name, force) => restart(name, force)}
      />
    </div>
  );

  return (
    <div data-testid="foreman-view" className={pageClass} {...focus.root}>
      <PageHeader>
        <PageTitle>Foreman</PageTitle>
        <SupervisorPill
          supervisor={report?.supervisor}
          disabled={controls.disabled}
          busy={actionId?.startsWith("supervisor:") ?? false}
          onStop={() => run("supervisor:stop")}
          onStart={() => run("supervisor:start")}
          onRestart={() => run("supervisor:restart")}
        />
        <span className="flex-1" />
        <Button icon={RefreshCw} disabled={actionId !== null} onClick={() => void refresh()}>
          Refresh
        </Button>
      </PageHeader>
      <div className="flex items-center gap-2">
        <Button
          variant="accent"
          tone="green"
          icon={Power}
          busy={actionId === "up"}
          disabled={controls.disabled}
          title={controls.stackTitle}
          onClick={() => run("up")}
        >
          Up
        </Button>
        <Button
          variant="accent"
          tone="red"
          icon={PowerOff}
          busy={actionId === "down"}
          disabled={controls.disabled}
          title={controls.stackTitle}
          onClick={() => run("down")}
        >
          Down
        </Button>
        <Button
          variant="accent"
          tone="yellow"
          icon={RotateCw}
          busy={actionId === "restart"}
          disabled={controls.disabled}
          title={controls.stackTitle}
          onClick={() => restart(undefined, false)}
        >
          Restart all
        </Button>
      </div>
      <RefreshNote error={status.kind === "ready" ? (status.refreshError ?? null) : null} slow={slow} testId="foreman-refresh-note">{`foreman check failed, showing the last good report: ${status.kind === "ready" ? status.refreshError : ""}`}</RefreshNote>
      <div className="min-h-0 flex-1">
        {status.kind === "loading" && <p className="text-text-muted">Checking services…</p>}
        {status.kind === "error" && <ReadFailed onRetry={() => void refresh()}>{`foreman check failed, ${status.message}`}</ReadFailed>}
        {report && (
          <SplitPane
            ratio={ratio}
            onRatioChange={setRatio}
            minRatio={0.3}
            rightKey={selected ?? undefined}
            left={table}
            right={
              selected && selectedService ? (
                <div {...focus.panel} className="h-full min-h-0 outline-none">
                  <ServiceDetailPanel
                    name={selected}
                    service={selectedService}
                    restarting={actionId === `restart:${selected}`}
                    disabled={controls.disabled}
                    onRestart={() => restart(selected, false)}
                    onClose={() => setSelected(null)}
                  />
                </div>
              ) : null
            }
          />
        )}
      </div>
      {outcome && <ForemanOutcomePanel outcome={outcome} onDismiss={() => setOutcome(null)} />}
    </div>
  );
}
