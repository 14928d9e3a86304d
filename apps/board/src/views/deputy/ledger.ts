// The ledger's order, the replies to an escalation's answer and their receipts.
import type { BadgeTone } from "../../ui/Badge";
import type { LedgerEntry } from "../../services/deputy/records";
import type { AckReceipt } from "../../forms/gate-model";

export type EscalationReceipt = { kind: "sent" } | { kind: "already-answered"; previous: string } | { kind: "already-closed" };
export type GateReceipt = AckReceipt;

export const ESCALATION_STATE_TONES: Record<string, BadgeTone> = { open: "yellow", answered: "green", withdrawn: "dim" };

const isOpenEscalation = (e: LedgerEntry) => e.kind === "escalation" && e.state === "open";

/** Newest first as listed in reverse, with the open escalations on top; each group keeps its order. */
export function ledgerOrder(entries: readonly LedgerEntry[]): LedgerEntry[] {
  const reversed = [...entries].reverse();
  return [...reversed.filter(isOpenEscalation), ...reversed.filter((e) => !isOpenEscalation(e))];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** What messaging's reply to an answer says happened to it. */
export function classifyAckReply(reply: readonly unknown[], messageId: string, sentAnswer: string): { ok: true; receipt: EscalationReceipt } | { ok: false; error: string } {
  const row = reply.find((r) => isRecord(r) && r.id === messageId);
  if (!isRecord(row)) return { ok: false, error: `messaging ack printed no row for ${messageId}` };
  const response = row.response;
  if (!isRecord(response) || typeof response.answer !== "string") return { ok: true, receipt: { kind: "already-closed" } };
  if (response.answer === sentAnswer) return { ok: true, receipt: { kind: "sent" } };
  return { ok: true, receipt: { kind: "already-answered", previous: response.answer } };
}

export function receiptText(receipt: EscalationReceipt): { text: string; tone: "dim" | "yellow" } {
  switch (receipt.kind) {
    case "sent":
      return { text: "Answer sent; Deputy records it on its next pass.", tone: "dim" };
    case "already-answered":
      return { text: `Already answered: "${receipt.previous}". Deputy keeps that answer, not this one.`, tone: "yellow" };
    case "already-closed":
      return { text: "Messaging had already closed this escalation; this answer was not recorded.", tone: "yellow" };
  }
}

export function gateReceiptText(receipt: GateReceipt): { text: string; tone: "muted" | "yellow" } {
  return { text: `Answer (operator): ${receipt.message}. Deputy records it on its next pass.`, tone: receipt.kind === "warning" ? "yellow" : "muted" };
}

/** The gate behind an escalation, when its context names one. */
export function gateRefOf(entry: Record<string, unknown>): { runId: string; stepRunId: string } | null {
  const context = entry.context;
  if (!isRecord(context) || typeof context.runId !== "string" || typeof context.stepRunId !== "string") return null;
  return { runId: context.runId, stepRunId: context.stepRunId };
}
