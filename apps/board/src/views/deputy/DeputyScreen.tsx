import { useState, type ReactNode } from "react";
import { Activity, AlertTriangle, Ban, HelpCircle, Moon, Pause, Pencil, Play, Terminal } from "lucide-react";
import { useContextSelection } from "../../contexts/hooks";
import { ContextLabel } from "../../contexts/ContextLabel";
import { deployEscalationAnswers, type DeputyInstance, type LiveGate } from "../../services/deputy/records";
import type { DeputyControl } from "../../services/deputy/client";
import type { ForemanService } from "../../services/foreman/report";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { ConfirmButton } from "../../ui/ConfirmButton";
import { cx } from "../../ui/cx";
import { EmptyState } from "../../ui/EmptyState";
import { ReadFailed, RefreshNote } from "../../ui/ReadNotes";
import { Skeleton, SkeletonTable } from "../../ui/Skeleton";
import { Stat } from "../../ui/Stat";
import { SplitPane, useSplitRatio } from "../../ui/SplitPane";
import { toastError } from "../../ui/toast-store";
import { useAction } from "../../utils/actions";
import { defaultDeputyDeps, type DeputyDeps } from "./deps";
import { DeputySection } from "./DeputySection";
import { EditCharterForm } from "./EditCharterForm";
import { classifyAckReply, type EscalationReceipt, type GateReceipt } from "./ledger";
import { LedgerList } from "./LedgerList";
import { activityReading, activityText, ageText, cappedNow, controlsFor, daemonPill, gateStateLabel, type ActivityReading, type DeputyData } from "./model";
import { StartDeputyForm } from "./StartDeputyForm";
import { PageHeader, PageTitle, pageClass } from "../../ui/Page";

export interface DeputyScreenProps {
  data: DeputyData;
  /** The status read out has not answered for a while, in words; else null. */
  slow?: string | null;
  daemon: ForemanService | null;
  nowMs: number;
  deps?: DeputyDeps;
  highlightId?: string | null;
  chat?: ReactNode;
  /** Reads the instance again; the action that asked for it stays busy until it lands. */
  onChanged: () => Promise<unknown>;
  onOpenRun?: (runId: string) => void;
  onOpenTurn?: (jobId: string) => void;
}

const ACTIVITY_STYLES: Record<ActivityReading["kind"], { tone: string; icon: typeof Activity }> = {
  deciding: { tone: "border-purple text-purple", icon: Activity },
  working: { tone: "border-purple text-purple", icon: Activity },
  resting: { tone: "border-teal text-teal", icon: Moon },
  stale: { tone: "border-yellow text-yellow", icon: AlertTriangle },
  stopped: { tone: "border-red text-red", icon: Ban },
  down: { tone: "border-red text-red", icon: Ban },
  unknown: { tone: "border-border text-text-dim", icon: HelpCircle },
};

function ActivityPill({ reading }: { reading: ActivityReading }) {
  const { state, detail } = activityText(reading);
  const style = ACTIVITY_STYLES[reading.kind];
  const Icon = style.icon;
  return (
    <span role="group" aria-label="Deputy activity" data-testid="deputy-activity" className={cx("flex items-center gap-1 rounded-full border px-2 py-0.5", style.tone)}>
      <Icon size={12} aria-hidden />
      <span role="status">{state}</span>
      {detail && <span>{detail}</span>}
    </span>
  );
}

function DaemonPill({ daemon }: { daemon: ForemanService | null }) {
  const pill = daemonPill(daemon);
  const tone = { dim: "border-border text-text-dim", green: "border-green text-green", red: "border-red text-red" }[pill.tone];
  return (
    <span title={pill.title} data-testid="deputy-daemon" className={cx("rounded-full border px-2 py-0.5", tone)}>
      {pill.label}
    </span>
  );
}

function InstanceControls({ instance, deps, onChanged, onEdit }: { instance: DeputyInstance; deps: DeputyDeps; onChanged: () => Promise<unknown>; onEdit: () => void }) {
  const offers = controlsFor(instance.state);
  // A failed control reads the instance again too: its state may have moved meanwhile.
  const control = useAction((kind: DeputyControl) => deps.transition(kind, instance.id), {
    onSuccess: onChanged,
    onFailure: (message) => {
      toastError(message);
      void onChanged();
    },
  });
  const run = (kind: DeputyControl) => void control.run(kind);
  return (
    <div className="flex items-center gap-2">
      {offers.pause && (
        <Button icon={Pause} busy={control.runningWith("pause")} disabled={control.busy} onClick={() => run("pause")}>
          Pause
        </Button>
      )}
      {offers.resume && (
        <Button icon={Play} busy={control.runningWith("resume")} disabled={control.busy} onClick={() => run("resume")}>
          Resume
        </Button>
      )}
      <Button icon={Pencil} disabled={control.busy} onClick={onEdit}>
        Edit goal and charter
      </Button>
      <ConfirmButton label="End" confirmLabel="End this Deputy?" busy={control.runningWith("end")} disabled={control.busy} onConfirm={() => run("end")} />
    </div>
  );
}

const stateDots: Record<string, string> = { active: "bg-green", paused: "bg-yellow", idle: "bg-blue", ended: "bg-text-dim" };

function InstanceStatusStrip({ data }: { data: Extract<DeputyData, { kind: "ready" }> }) {
  const { personalContextId } = useContextSelection();
  const { instance } = data.status;
  const contextId = instance.contextId ?? personalContextId;
  return (
    <div role="group" aria-label="Instance status" data-testid="deputy-status" className="flex flex-wrap items-center gap-6 rounded border border-border bg-surface px-3 py-2">
      <span className="flex items-center gap-2">
        <span aria-hidden className={cx("h-2 w-2 rounded-full", stateDots[instance.state] ?? "bg-text-dim")} />
        <span className="font-bold text-text">{instance.state}</span>
      </span>
      <Stat
        label="project"
        value={
          <span className="flex items-center gap-2">
            {instance.projectName}
            {contextId !== null && <ContextLabel contextId={contextId} />}
          </span>
        }
      />
      <Stat label="live gates" value={data.status.liveGates.length} />
      <Stat label="decision spend" value={`$${data.status.turnSpendUsd.toFixed(2)}`} />
    </div>
  );
}

function LiveGateRow({ gate, nowMs, onOpenRun, onOpenTurn }: { gate: LiveGate; nowMs: number; onOpenRun?: (id: string) => void; onOpenTurn?: (id: string) => void }) {
  const label = gateStateLabel(gate.state);
  const updated = Date.parse(gate.updatedAt);
  return (
    <li data-testid="deputy-live-gate" className="flex flex-col gap-1 border-b border-border px-3 py-1.5 last:border-b-0">
      <div className="flex flex-wrap items-center gap-2">
        <button type="button" className="font-mono text-accent underline-offset-2 hover:underline" onClick={() => onOpenRun?.(gate.runId)}>
          {gate.runId}
        </button>
        <span className="text-text">{gate.stepName}</span>
        <Badge tone="muted">{gate.gateKind}</Badge>
        <Badge tone={label.tone}>{label.label}</Badge>
        {label.inFlight && !Number.isNaN(updated) && <span className="text-text-muted">{ageText(Math.max(0, Math.floor((nowMs - updated) / 1000)))}</span>}
        {gate.turnJobId && (
          <Button size="sm" icon={Terminal} title="Open the decision turn in Dispatch" onClick={() => onOpenTurn?.(gate.turnJobId!)}>
            Open transcript
          </Button>
        )}
      </div>
      {gate.lastError && <p className="text-red">{gate.lastError}</p>}
    </li>
  );
}

function InstanceScreen({ data, deps, nowMs, highlightId, chat, onChanged, onOpenRun, onOpenTurn }: Omit<DeputyScreenProps, "data" | "daemon" | "deps"> & { data: Extract<DeputyData, { kind: "ready" }>; deps: DeputyDeps }) {
  const { instance, liveGates } = data.status;
  const [ratio, setRatio] = useSplitRatio("board:deputy-split-ratio", 0.55, 0.25);
  const [editing, setEditing] = useState(false);
  const [receipts, setReceipts] = useState<ReadonlyMap<string, EscalationReceipt>>(new Map());
  const [gateReceipts, setGateReceipts] = useState<ReadonlyMap<string, GateReceipt>>(new Map());

  const sendAnswer = async (messageId: string, response: { answer: string; deputyAction?: string }): Promise<string | null> => {
    const acked = await deps.ack(messageId, response);
    if (!acked.ok) return acked.error.message;
    const classified = classifyAckReply(acked.value, messageId, response.answer);
    if (!classified.ok) return classified.error;
    setReceipts((prev) => new Map(prev).set(messageId, classified.receipt));
    onChanged();
    return null;
  };

  const left = (
    <DeputySection title="Ledger" testId="deputy-ledger-section" className="h-full">
      <div className="flex flex-col gap-2 p-2">
        {data.ledgerError && (
          <p role="alert" className="rounded border border-red bg-red-light p-2 text-red">
            {data.ledgerError}
          </p>
        )}
        <LedgerList
          entries={data.ledger}
          highlightId={highlightId}
          receipts={receipts}
          gateReceipts={gateReceipts}
          onAnswer={(id, answer) => sendAnswer(id, { answer })}
          onAct={(id, action) => sendAnswer(id, { ...deployEscalationAnswers[action] })}
          onGateAcked={(escalationId, receipt) => {
            setGateReceipts((prev) => new Map(prev).set(escalationId, receipt));
            onChanged();
          }}
        />
      </div>
    </DeputySection>
  );
  const right = editing ? (
    <EditCharterForm
      instance={instance}
      deps={deps}
      onCancel={() => setEditing(false)}
      onSaved={async () => {
        await onChanged();
        setEditing(false);
      }}
    />
  ) : (
    <div className="h-full">{chat}</div>
  );

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <RefreshNote error={data.refreshError}>{`Deputy status refresh failed, showing the last good read: ${data.refreshError}`}</RefreshNote>
      <div className="flex flex-wrap items-center gap-3">
        <p data-testid="deputy-goal" className="min-w-0 flex-1 text-base text-text">
          {instance.goal}
        </p>
        <InstanceControls instance={instance} deps={deps} onChanged={onChanged} onEdit={() => setEditing(true)} />
      </div>
      <InstanceStatusStrip data={data} />
      <div className="min-h-0 flex-1">
        <SplitPane ratio={ratio} onRatioChange={setRatio} minRatio={0.25} rightKey={`${instance.id}:${editing ? "edit" : "chat"}`} left={left} right={right} />
      </div>
      <DeputySection title="Live gates" testId="deputy-live-gates" className="max-h-48">
        {liveGates.length === 0 ? (
          <div className="p-2">
            <EmptyState title="No gate is waiting on Deputy." />
          </div>
        ) : (
          <ul>
            {liveGates.map((gate) => (
              <LiveGateRow key={gate.id} gate={gate} nowMs={nowMs} onOpenRun={onOpenRun} onOpenTurn={onOpenTurn} />
            ))}
          </ul>
        )}
      </DeputySection>
    </div>
  );
}

export function DeputyScreen({ data, slow = null, daemon, nowMs, deps = defaultDeputyDeps, highlightId = null, chat, onChanged, onOpenRun, onOpenTurn }: DeputyScreenProps) {
  const clock = data.kind === "ready" ? cappedNow(nowMs, data.readAtMs) : nowMs;
  return (
    <div data-testid="deputy-view" data-state={data.kind} className={pageClass}>
      <PageHeader>
        <PageTitle>Deputy</PageTitle>
        {data.kind === "ready" && <ActivityPill reading={activityReading(data.status.activity, daemon, data.status.liveGates, clock)} />}
        <span className="flex-1" />
        <DaemonPill daemon={daemon} />
      </PageHeader>
      <RefreshNote error={null} slow={slow} testId="deputy-slow-note" />
      {data.kind === "loading" && (
        <div aria-busy="true" className="flex flex-col gap-3">
          <Skeleton className="h-8 w-1/2" />
          <SkeletonTable rows={4} />
        </div>
      )}
      {data.kind === "error" && <ReadFailed onRetry={onChanged}>{data.message}</ReadFailed>}
      {data.kind === "none" && (
        <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto">
          <RefreshNote error={data.refreshError ?? null}>{`Deputy status refresh failed, showing the last good read: ${data.refreshError}`}</RefreshNote>
          <EmptyState variant="warm" title="No Deputy is running" description="Start one on a project with a goal and a charter." />
          <div className="mx-auto w-full max-w-2xl">
            <StartDeputyForm deps={deps} onStarted={onChanged} />
          </div>
        </div>
      )}
      {data.kind === "ready" && (
        <InstanceScreen
          key={data.status.instance.id}
          data={data}
          deps={deps}
          nowMs={clock}
          highlightId={highlightId}
          chat={chat}
          onChanged={onChanged}
          onOpenRun={onOpenRun}
          onOpenTurn={onOpenTurn}
        />
      )}
    </div>
  );
}
