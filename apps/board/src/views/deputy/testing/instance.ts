// A Deputy instance for tests: active on the Harbour project with the
// check-with-me charter; `fields` overrides any member.
import { charterPresets, type DeputyInstance } from "../../../services/deputy/records";

export const deputyInstance = (fields: Partial<DeputyInstance> = {}): DeputyInstance => ({
  id: "inst-1",
  projectId: "p1",
  projectName: "Harbour",
  goal: "Ship the harbour release",
  instructions: "",
  createdAt: "2026-12-16T00:00:00Z",
  updatedAt: "2026-12-16T00:00:00Z",
  contextId: null,
  preset: "check-with-me",
  endedAt: null,
  charter: charterPresets["check-with-me"],
  state: "active",
  ...fields,
});

/** A ledger of one decision, one open escalation and one control. */
export const deputyLedgerEntries = [
  { kind: "decision", id: "dec-1", instanceId: "inst-1", subjectKind: "gate", verdict: "approve", reasoning: "Tests pass.", actor: "deputy", createdAt: "2026-12-16T00:01:00Z", dedupeKey: null, subject: { runId: "run-1" }, evidence: [], action: { kind: "ack" } },
  { kind: "escalation", id: "esc-1", instanceId: "inst-1", question: "Merge with a failing lint?", createdAt: "2026-12-16T00:02:00Z", state: "open", answer: null, answeredBy: null, answeredAt: null, decisionId: null, dedupeKey: null, messageId: "msg-1" },
  { kind: "control", id: "ctl-1", instanceId: "inst-1", controlKind: "pause", actor: "operator", reason: null, createdAt: "2026-12-16T00:03:00Z" },
];
