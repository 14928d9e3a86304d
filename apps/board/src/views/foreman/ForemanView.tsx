import { useCallback, useEffect, useRef, useState } from "react";
import { Power, PowerOff, RefreshCw, RotateCw } from "lucide-react";
import type { Result } from "../../bridge/result";
import { foremanDown, foremanRestart, foremanUp } from "../../services/foreman/client";
import { actionSettleMs, maintenanceOf } from "../../services/foreman/report";
import { useForemanStatus } from "../../services/foreman/status";
import { supervisorRestart, supervisorStart, supervisorStop } from "../../services/foreman/supervisor";
import { Button } from "../../ui/Button";
import { useDetailFocus } from "../../ui/detail-focus";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { toast, toastSuccess } from "../../ui/toast-store";
import { useNow } from "../../utils/use-now";
import { ForemanOutcomePanel } from "./ForemanOutcomePanel";
import { controlsState, outcomeToast, restartOutcome, type ActionId, type ForemanOutcome } from "./model";
import { ServiceDetailPanel } from "./ServiceDetailPanel";
import { ServicesTable } from "./ServicesTable";
import { SupervisorPill } from "./SupervisorPill";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

/** What one action's body answers: an outcome to record, or a toast only (the supervisor actions). */
type ActionAnswer = { outcome: ForemanOutcome } | { toast: string };

const recorded = <T,>(answer: Result<T>, label: string, outcome: (value: T) => ForemanOutcome): ActionAnswer =>
  answer.ok ? { outcome: outcome(answer.value) } : { outcome: { action: "error", label, message: answer.error.message } };

export function ForemanView() {
  const { status, slow, refresh, setActionInFlight } = useForemanStatus();
  const [actionId, setActionId] = useState<ActionId | null>(null);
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

  const run = useCallback(
    async (id: ActionId, label: string, body: () => Promise<ActionAnswer>) => {
      setActionId(id);
      setActionInFlight(true);
      setOutcome(null);
      let answer: ActionAnswer;
      try {
        answer = await body();
      } catch (error) {
        // A call that throws instead of failing still ends in an outcome and a toast.
        answer = { outcome: { action: "error", label, message: error instanceof Error ? error.message : String(error) } };
      }
      if ("outcome" in answer) {
        setOutcome(answer.outcome);
        const t = outcomeToast(answer.outcome);
        toast(t.kind, t.message);
      } else if ("toast" in answer) {
        toastSuccess(answer.toast);
      }
      await refresh();
      setActionId(null);
      const settle = actionSettleMs(id);
      if (settle === 0) {
        setActionInFlight(false);
        return;
      }
      if (settleTimer.current) clearTimeout(settleTimer.current);
      settleTimer.current = setTimeout(() => {
        settleTimer.current = null;
        setActionInFlight(false);
      }, settle);
    },
    [refresh, setActionInFlight],
  );

  const supervisorAction = (id: ActionId, label: string, done: string, call: () => Promise<Result<string>>) =>
    void run(id, label, async () => {
      const answer = await call();
      return answer.ok ? { toast: done } : { outcome: { action: "error", label, message: answer.error.message } };
    });

  const restart = (name: string | undefined, force: boolean) =>
    void run(name ? `restart:${name}` : "restart", name ? `Restart ${name}` : "Restart", async () =>
      recorded(await foremanRestart(name, { force }), name ? `Restart ${name}` : "Restart", restartOutcome),
    );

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
          onStop={() => supervisorAction("supervisor:stop", "Stop supervisor", "Supervisor stopped", () => supervisorStop())}
          onStart={() => supervisorAction("supervisor:start", "Start supervisor", "Supervisor started", () => supervisorStart())}
          onRestart={() => supervisorAction("supervisor:restart", "Restart supervisor", "Supervisor restarted", () => supervisorRestart())}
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
          onClick={() => void run("up", "Up", async () => recorded(await foremanUp(), "Up", (r) => ({ action: "up", report: r })))}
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
          onClick={() => void run("down", "Down", async () => recorded(await foremanDown(), "Down", (r) => ({ action: "down", report: r })))}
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
