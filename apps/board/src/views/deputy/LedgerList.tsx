import { useState } from "react";
import { RotateCcw, Send, X } from "lucide-react";
import { failWith, ok, type Result } from "../../bridge/result";
import { MarkdownBody } from "../../forms/MarkdownBody";
import { deployEscalation, escalationAssessment, type LedgerEntry } from "../../services/deputy/records";
import { Badge } from "../../ui/Badge";
import { Button } from "../../ui/Button";
import { CopyButton } from "../../ui/CopyButton";
import { cx } from "../../ui/cx";
import { EmptyState } from "../../ui/EmptyState";
import { Textarea } from "../../ui/Textarea";
import { useAction } from "../../utils/actions";
import { useClockFormat } from "../../utils/clock-format";
import { EscalationGate } from "./EscalationGate";
import { ESCALATION_STATE_TONES, gateReceiptText, gateRefOf, ledgerOrder, receiptText, type EscalationReceipt, type GateReceipt } from "./ledger";

export interface LedgerListProps {
  entries: readonly LedgerEntry[];
  highlightId?: string | null;
  onAnswer: (messageId: string, answer: string) => Promise<string | null>;
  onAct: (messageId: string, action: "retry" | "dismiss") => Promise<string | null>;
  receipts: ReadonlyMap<string, EscalationReceipt>;
  gateReceipts: ReadonlyMap<string, GateReceipt>;
  onGateAcked: (escalationId: string, receipt: GateReceipt) => void;
}

type Entry<K extends LedgerEntry["kind"]> = Extract<LedgerEntry, { kind: K }> & Record<string, unknown>;
const str = (v: unknown): string | null => (typeof v === "string" ? v : null);

function Time({ at }: { at: unknown }) {
  const { formatTimestamp } = useClockFormat();
  return <span className="ml-auto shrink-0 text-text-muted">{formatTimestamp(str(at))}</span>;
}

function InstructionLine({ instruction }: { instruction: unknown }) {
  const text = typeof instruction === "object" && instruction !== null ? str((instruction as Record<string, unknown>).text) : null;
  return text === null ? null : <p className="text-text-muted">{`via chat: “${text}”`}</p>;
}

function DecisionEntry({ entry }: { entry: Entry<"decision"> }) {
  const subject = entry.subject;
  const evidence = Array.isArray(entry.evidence) ? (entry.evidence as { source: string; ref: string }[]) : [];
  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        <Badge tone="accent">decision</Badge>
        <span className="font-bold text-text">{entry.verdict}</span>
        <span className="text-text-muted">{`action ${entry.action.kind}`}</span>
        {subject.runId && <span className="text-text-muted">{`run ${subject.runId}${str(subject.stepName) ? ` · ${str(subject.stepName)}` : ""}`}</span>}
        <Time at={entry.createdAt} />
      </div>
      <p className="whitespace-pre-wrap text-text">{entry.reasoning}</p>
      <InstructionLine instruction={entry.instruction} />
      {evidence.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {evidence.map((e, i) => (
            <Badge key={i} tone="dim">{`${e.source}:${e.ref}`}</Badge>
          ))}
        </div>
      )}
      <div className="flex items-center gap-1 font-mono text-xs text-text-muted">
        {entry.id}
        <CopyButton text={entry.id} label="entry id" />
      </div>
    </>
  );
}

function ControlEntry({ entry }: { entry: Entry<"control"> }) {
  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        <Badge tone="muted">{entry.controlKind}</Badge>
        <span className="text-text-muted">{`by ${str(entry.actor) ?? "unknown"}`}</span>
        {str(entry.reason) && <span className="text-text">{str(entry.reason)}</span>}
        <Time at={entry.createdAt} />
      </div>
      <InstructionLine instruction={entry.instruction} />
    </>
  );
}

function AssessmentBlock({ entry }: { entry: Record<string, unknown> }) {
  const a = escalationAssessment(entry);
  if (!a) return null;
  return (
    <div className="flex flex-col gap-1 rounded border border-border p-2">
      {a.recommendation === "escalate" ? (
        <Badge tone="yellow">Deputy could not recommend an action</Badge>
      ) : (
        <Badge tone="accent">{`Deputy recommends ${a.recommendation}`}</Badge>
      )}
      <MarkdownBody body={a.summary} fallback={a.summary} />
      <p className="whitespace-pre-wrap text-text-muted">{a.reasoning}</p>
      {a.note && <p className="text-text-muted">{`Deputy's proposed note: ${a.note}`}</p>}
    </div>
  );
}

/** An answer's send as an action's answer: the text it failed with, or its success. */
const asResult = async (sent: Promise<string | null>): Promise<Result<null>> => {
  const failed = await sent;
  return failed === null ? ok(null) : failWith(failed);
};

function EscalationAnswerBox({ onSend }: { onSend: (answer: string) => Promise<string | null> }) {
  const [text, setText] = useState("");
  const sending = useAction((answer: string) => asResult(onSend(answer)), { onSuccess: () => setText("") });
  const error = sending.state.kind === "failed" ? sending.state.message : null;
  return (
    <div className="flex flex-col gap-1">
      <Textarea aria-label="Answer" rows={2} value={text} disabled={sending.busy} onChange={(e) => setText(e.target.value)} />
      <div className="flex items-center gap-2">
        <Button icon={Send} busy={sending.busy} disabled={sending.busy || text.trim() === ""} onClick={() => void sending.run(text.trim())}>
          Send answer
        </Button>
        {error && <span className="text-red">{error}</span>}
      </div>
    </div>
  );
}

function DeployEscalationActions({ retry, onAct }: { retry: boolean; onAct: (action: "retry" | "dismiss") => Promise<string | null> }) {
  const acting = useAction((action: "retry" | "dismiss") => asResult(onAct(action)));
  const error = acting.state.kind === "failed" ? acting.state.message : null;
  return (
    <div className="flex items-center gap-2">
      {retry && (
        <Button variant="accent" icon={RotateCcw} busy={acting.runningWith("retry")} disabled={acting.busy} onClick={() => void acting.run("retry")}>
          Retry deploy
        </Button>
      )}
      <Button icon={X} busy={acting.runningWith("dismiss")} disabled={acting.busy} onClick={() => void acting.run("dismiss")}>
        Dismiss
      </Button>
      {error && <span className="text-red">{error}</span>}
    </div>
  );
}

function EscalationEntry({ entry, props }: { entry: Entry<"escalation">; props: LedgerListProps }) {
  const [gateOpen, setGateOpen] = useState(false);
  const open = entry.state === "open";
  const gateReceipt = props.gateReceipts.get(entry.id);
  const actionable = open && !gateReceipt;
  const messageId = str(entry.messageId);
  const receipt = messageId ? props.receipts.get(messageId) : undefined;
  const gateRef = gateRefOf(entry);
  const deploy = deployEscalation(entry);
  const shownState = open && gateReceipt ? "answered" : entry.state;
  const answer = str(entry.answer);
  return (
    <>
      <div className="flex flex-wrap items-center gap-2">
        <Badge tone="yellow">escalation</Badge>
        <Badge tone={ESCALATION_STATE_TONES[shownState] ?? "dim"}>{shownState}</Badge>
        <Time at={entry.createdAt} />
      </div>
      <p className="whitespace-pre-wrap text-text">{str(entry.question)}</p>
      <AssessmentBlock entry={entry} />
      {actionable && gateRef && (
        <details open={gateOpen} onToggle={(e) => setGateOpen(e.currentTarget.open)}>
          <summary className="cursor-pointer text-accent">Answer the gate</summary>
          {gateOpen && <EscalationGate gateRef={gateRef} onGateAcked={(r) => props.onGateAcked(entry.id, r)} />}
        </details>
      )}
      {answer !== null && <p className="text-text">{`Answer${str(entry.answeredBy) ? ` (${str(entry.answeredBy)})` : ""}: ${answer}`}</p>}
      {open && gateReceipt && (
        <p className={gateReceipt.kind === "warning" ? "text-yellow" : "text-text-muted"}>{gateReceiptText(gateReceipt).text}</p>
      )}
      {open && receipt && <p className={receiptText(receipt).tone === "yellow" ? "text-yellow" : "text-text-dim"}>{receiptText(receipt).text}</p>}
      {actionable && messageId && !receipt &&
        (deploy ? (
          <DeployEscalationActions retry={deploy.retry} onAct={(action) => props.onAct(messageId, action)} />
        ) : (
          <EscalationAnswerBox onSend={(text) => props.onAnswer(messageId, text)} />
        ))}
      {actionable && !messageId && <p className="text-text-dim">sending to messaging…</p>}
    </>
  );
}

export function LedgerList(props: LedgerListProps) {
  if (props.entries.length === 0)
    return <EmptyState title="Nothing in the ledger yet." description={<span className="text-text-muted">Decisions, escalations and controls land here as Deputy works.</span>} />;
  return (
    <ul className="flex flex-col gap-2" data-testid="deputy-ledger">
      {ledgerOrder(props.entries).map((entry) => {
        const actionable = entry.kind === "escalation" && entry.state === "open" && !props.gateReceipts.has(entry.id);
        const highlighted = entry.id === props.highlightId;
        return (
          <li
            key={entry.id}
            data-ledger-id={entry.id}
            data-open-escalation={actionable ? "" : undefined}
            className={cx(
              "flex flex-col gap-1 rounded border p-2",
              highlighted ? "border-accent bg-accent-tint" : "border-border",
              actionable && !highlighted && "border-l-4 border-l-yellow",
            )}
          >
            {entry.kind === "decision" && <DecisionEntry entry={entry as Entry<"decision">} />}
            {entry.kind === "control" && <ControlEntry entry={entry as Entry<"control">} />}
            {entry.kind === "escalation" && <EscalationEntry entry={entry as Entry<"escalation">} props={props} />}
          </li>
        );
      })}
    </ul>
  );
}
