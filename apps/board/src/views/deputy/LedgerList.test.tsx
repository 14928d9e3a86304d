import { fireEvent, render, screen } from "@testing-library/react";
import type { LedgerEntry } from "../../services/deputy/records";
import type { GateReceipt } from "./ledger";
import { LedgerList } from "./LedgerList";

const escalation = (fields: Record<string, unknown>): LedgerEntry =>
  ({
    kind: "escalation",
    id: "esc-1",
    instanceId: "inst-1",
    question: "Deploy again?",
    createdAt: "2026-12-16T00:00:00Z",
    state: "open",
    answer: null,
    answeredBy: null,
    answeredAt: null,
    decisionId: null,
    dedupeKey: null,
    messageId: "msg-1",
    ...fields,
  }) as LedgerEntry;

const mount = (entry: LedgerEntry, gateReceipts: ReadonlyMap<string, GateReceipt> = new Map()) => {
  const onAct = vi.fn(async () => null);
  render(
    <LedgerList entries={[entry]} onAnswer={async () => null} onAct={onAct} receipts={new Map()} gateReceipts={gateReceipts} onGateAcked={() => {}} />,
  );
  return { onAct };
};

it.each([
  ["the context asks for a retry", true, { context: { work: "deploy", retry: "deploy" } }],
  ["its dedupe key names a deploy", true, { context: { work: "deploy" }, dedupeKey: "work:deploy:r1" }],
  ["any other deploy escalation", false, { context: { work: "deploy" }, dedupeKey: "gate:r1" }],
])("a deploy escalation where %s offers retry: %s", (_, retry, fields) => {
  const { onAct } = mount(escalation(fields));
  expect(screen.queryByRole("button", { name: "Retry deploy" }) !== null).toBe(retry);
  expect(screen.queryByRole("textbox", { name: "Answer" })).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
  expect(onAct).toHaveBeenCalledWith("msg-1", "dismiss");
});

it("an escalation still being sent to messaging offers no answer box", () => {
  mount(escalation({ messageId: null }));
  expect(screen.getByText("sending to messaging…")).toBeInTheDocument();
  expect(screen.queryByRole("textbox", { name: "Answer" })).toBeNull();
});

it("an escalation answered through its gate reads answered and shows the gate receipt before the ledger changes", () => {
  mount(escalation({ context: { runId: "r1", stepRunId: "s1" } }), new Map([["esc-1", { kind: "warning", message: "approved late" }]]));
  const row = document.querySelector("[data-ledger-id=esc-1]")!;
  expect(row.hasAttribute("data-open-escalation")).toBe(false);
  expect(screen.getByText("answered")).toBeInTheDocument();
  expect(screen.getByText("Answer (operator): approved late. Deputy records it on its next pass.")).toHaveClass("text-yellow");
  expect(screen.queryByText("Answer the gate")).toBeNull();
  expect(screen.queryByRole("textbox", { name: "Answer" })).toBeNull();
});
