import type { LedgerEntry } from "../../services/deputy/records";
import { classifyAckReply, gateRefOf, ledgerOrder, receiptText } from "./ledger";

const decision = { kind: "decision", id: "d1", state: undefined } as unknown as LedgerEntry;
const escalation = (id: string, state: "open" | "answered" | "withdrawn") => ({ kind: "escalation", id, state, dedupeKey: null }) as LedgerEntry;
const controlEntry = { kind: "control", id: "c1", controlKind: "pause" } as LedgerEntry;

it("puts the open escalations first, then the rest newest first", () => {
  expect(ledgerOrder([decision, escalation("e1", "open"), controlEntry]).map((e) => e.id)).toEqual(["e1", "c1", "d1"]);
  const mixed = [escalation("e1", "open"), escalation("e2", "answered"), decision, escalation("e3", "open")];
  expect(ledgerOrder(mixed).map((e) => e.id)).toEqual(["e3", "e1", "d1", "e2"]);
});

it.each([
  ["the stored answer equals the one sent", [{ id: "m1", response: { answer: "ship it" } }], { kind: "sent" }],
  ["messaging holds another answer", [{ id: "m1", response: { answer: "hold" } }], { kind: "already-answered", previous: "hold" }],
  ["the row has no response object", [{ id: "m1" }], { kind: "already-closed" }],
  ["the response has no text answer", [{ id: "m1", response: { choice: "approve" } }], { kind: "already-closed" }],
  ["the response is a list", [{ id: "m1", response: ["ship it"] }], { kind: "already-closed" }],
])("classifies a reply where %s", (_, reply, receipt) => {
  expect(classifyAckReply([{ id: "other" }, ...reply], "m1", "ship it")).toEqual({ ok: true, receipt });
});

it("a reply without the message's row is an error", () => {
  expect(classifyAckReply([{ id: "other", response: { answer: "ship it" } }], "m1", "ship it")).toEqual({
    ok: false,
    error: "messaging ack printed no row for m1",
  });
});

it("quotes the stored answer in yellow when another answer won", () => {
  expect(receiptText({ kind: "already-answered", previous: "hold" })).toEqual({
    text: 'Already answered: "hold". Deputy keeps that answer, not this one.',
    tone: "yellow",
  });
  expect(receiptText({ kind: "sent" }).tone).toBe("dim");
});

it.each([
  [{ context: { runId: "r1", stepRunId: "s1", extra: 1 } }, { runId: "r1", stepRunId: "s1" }],
  [{ context: { runId: "r1" } }, null],
  [{ context: { runId: "r1", stepRunId: 7 } }, null],
  [{ context: "r1" }, null],
  [{}, null],
])("reads the gate reference of %j", (entry, ref) => {
  expect(gateRefOf(entry)).toEqual(ref);
});
