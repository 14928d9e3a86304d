import { failWith, ok } from "../../bridge/result";
import { GateAckPanel } from "../../forms/GateAckPanel";
import type { GateAction } from "../../forms/gate-model";
import { ParkedQuestions } from "../../forms/ParkedQuestions";
import { lastAwaitingHumanStep } from "../../forms/park-context";
import { messagingFindBySourceRef } from "../../services/messaging/client";
import type { Message } from "../../services/messaging/message";
import { sequenceStatus } from "../../services/sequence/client";
import type { SequenceRun, StepRun } from "../../services/sequence/records";
import { useRead } from "../../utils/reads";
import type { GateReceipt } from "./ledger";

type GateRead =
  | { kind: "error"; message: string }
  | { kind: "moved-on" }
  | { kind: "ready"; run: SequenceRun; step: StepRun; message: Message | null };

export async function readEscalationGate(ref: { runId: string; stepRunId: string }): Promise<GateRead> {
  const run = await sequenceStatus(ref.runId);
  if (!run.ok) return { kind: "error", message: run.error.message };
  const step = lastAwaitingHumanStep(run.value.steps);
  if (!step || step.id !== ref.stepRunId) return { kind: "moved-on" };
  const found = await messagingFindBySourceRef({ sourceApp: "sequence", sourceRef: { runId: ref.runId, stepRunId: ref.stepRunId } });
  const message = found.ok ? (found.value.at(-1) ?? null) : null;
  return { kind: "ready", run: run.value, step, message };
}

const text = (v: unknown, fallback = ""): string => (typeof v === "string" ? v : fallback);

/** The gate panel for the gate behind an escalation; mounted only while the disclosure is open. */
export function EscalationGate({ gateRef, onGateAcked }: { gateRef: { runId: string; stepRunId: string }; onGateAcked: (receipt: GateReceipt) => void }) {
  const { runId, stepRunId } = gateRef;
  // Read once per gate: the view shown again keeps the panel and what is typed in it.
  const { state } = useRead(
    async () => {
      const gate = await readEscalationGate({ runId, stepRunId });
      return gate.kind === "error" ? failWith(gate.message) : ok(gate);
    },
    { key: ["gate", runId, stepRunId], readOnReturn: false },
  );

  if (state.kind === "loading") return <p className="text-text-muted">Reading the gate…</p>;
  if (state.kind === "failed") return <p className="text-red">{state.message}</p>;
  const read = state.value;
  if (read.kind === "moved-on") return <p className="text-text-muted">This gate is no longer waiting; Deputy records the answer on its next pass.</p>;
  const stepName = text(read.step.stepName, text(read.step.name));
  if (read.step.kind === "worker")
    return (
      <ParkedQuestions
        runId={read.run.id}
        stepName={stepName}
        stepRunId={read.step.id}
        message={read.message}
        onAcked={() => onGateAcked({ kind: "success", message: `Answered ${stepName}` })}
      />
    );
  return (
    <GateAckPanel
      runId={read.run.id}
      sequenceName={text(read.run.sequenceName)}
      projectId={typeof read.run.projectId === "string" ? read.run.projectId : null}
      stepName={stepName}
      stepRunId={read.step.id}
      message={read.message}
      offeredActions={Array.isArray(read.step.offeredActions) ? (read.step.offeredActions as GateAction[]) : null}
      onAckReceipt={onGateAcked}
    />
  );
}
