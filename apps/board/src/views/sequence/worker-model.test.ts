import { describe, expect, it } from "vitest";
import type { Message } from "../../services/messaging/message";
import type { RelayMessage } from "../../services/relay/client";
import type { SequenceRun, StepRun } from "../../services/sequence/records";
import {
  deputyDecisionIds,
  deputyDecisionLine,
  escalatedParkReason,
  finishedRunReason,
  inboxStateText,
  isEscalatedPark,
  liveWorkerStep,
  noWorkerYetReason,
  workerMessageTarget,
} from "./worker-model";

const step = (stepName: string, status: string, extra: Partial<StepRun> = {}): StepRun => ({ id: `${stepName}-${status}`, stepName, status, kind: "worker", ...extra });
const run = (status: string, steps: StepRun[]): SequenceRun =>
  ({ id: "r1", status, sequenceName: "code-task", createdAt: "", updatedAt: "", steps }) as unknown as SequenceRun;
const message = (payload: unknown): Message => ({ id: "m1", kind: "human-ack", status: "pending", target: { kind: "operator" }, payload }) as unknown as Message;

describe("liveWorkerStep", () => {
  it("takes the newest dispatched or running step that has a job", () => {
    const steps = [step("plan", "running", { dispatchJobId: "j-old" }), step("build", "dispatched", { dispatchJobId: "j-new" }), step("check", "running")];
    expect(liveWorkerStep(run("running", steps))).toEqual({ jobId: "j-new", stepName: "build" });
  });
  it("ignores an empty job id and finished steps", () => {
    expect(liveWorkerStep(run("running", [step("plan", "succeeded", { dispatchJobId: "j1" }), step("build", "running", { dispatchJobId: "" })]))).toBeNull();
  });
});

describe("isEscalatedPark", () => {
  const retry = { actions: [{ label: "Retry", payload: { action: "retry" } }] };
  it.each([
    ["a retry action and no questions", message(retry), true],
    ["no message", null, false],
    ["a payload that is not an object", message("retry"), false],
    ["questions among the artefacts", message({ ...retry, artifacts: [{ kind: "questions", questions: [{ question: "Go?", options: [] }] }] }), false],
    ["actions that are not a list", message({ actions: { payload: { action: "retry" } } }), false],
    ["an action whose payload is not retry", message({ actions: [{ payload: { action: "cancel" } }, "retry"] }), false],
  ])("%s → %s", (_, m, expected) => {
    expect(isEscalatedPark(m)).toBe(expected);
  });
});

describe("workerMessageTarget", () => {
  const parked = step("build", "awaiting-human", { dispatchJobId: "j2" });
  it.each<[string, SequenceRun, boolean, unknown]>([
    ["a finished run", run("succeeded", [step("build", "running", { dispatchJobId: "j1" })]), false, { kind: "none", reason: finishedRunReason }],
    ["a live worker", run("running", [step("plan", "succeeded", { dispatchJobId: "j1" }), step("build", "running", { dispatchJobId: "j2" })]), false, { kind: "live", jobId: "j2", stepName: "build" }],
    ["no job yet", run("running", [step("setup", "succeeded")]), false, { kind: "none", reason: noWorkerYetReason }],
    ["a paused worker park", run("paused", [step("plan", "succeeded", { dispatchJobId: "j1" }), parked]), false, { kind: "carry", jobId: "j2", stepName: "build" }],
    ["an escalated park with an earlier job", run("paused", [step("plan", "succeeded", { dispatchJobId: "j1" }), parked]), true, { kind: "carry", jobId: "j1", stepName: "plan" }],
    ["an escalated park and no earlier job", run("paused", [step("setup", "succeeded"), parked]), true, { kind: "none", reason: escalatedParkReason }],
    ["an escalation while the last job step is not parked", run("paused", [parked, step("build", "failed", { dispatchJobId: "j3" })]), true, { kind: "carry", jobId: "j3", stepName: "build" }],
  ])("%s", (_, r, escalated, expected) => {
    expect(workerMessageTarget(r, escalated)).toEqual(expected);
  });
});

describe("inboxStateText", () => {
  const m = (status: string, forwardedToJobId: string | null) => ({ status, forwardedToJobId }) as RelayMessage;
  it.each([
    [m("pending", "j9"), "forwarded"],
    [m("pending", null), "pending"],
    [m("delivered", "j9"), "delivered"],
  ])("%o reads %s", (msg, expected) => {
    expect(inboxStateText(msg)).toBe(expected);
  });
});

describe("deputy decisions", () => {
  it("lists the decisions of valid deputy acknowledgements in step order", () => {
    const r = run("succeeded", [
      step("a", "succeeded", { ackedBy: { kind: "deputy", instanceId: "d1", decisionId: "dec-2" } }),
      step("b", "succeeded", { ackedBy: { kind: "operator" } }),
      step("c", "succeeded", { ackedBy: { kind: "operator-chat", instanceId: "d1", decisionId: "dec-3" } }),
      step("d", "succeeded", { ackedBy: { kind: "deputy", decisionId: "dec-4" } }),
      step("e", "succeeded", { ackedBy: { kind: "deputy", instanceId: "d1", decisionId: 5 } }),
      step("f", "succeeded", { ackedBy: { kind: "deputy", instanceId: "d1", decisionId: "dec-1" } }),
    ]);
    expect(deputyDecisionIds(r)).toEqual(["dec-2", "dec-1"]);
  });
  it.each([
    [{ kind: "unread" } as const, "Decided by Deputy (decision 12345678)"],
    [{ kind: "read", verdict: "approve", reasoning: "tests pass" } as const, "Decided by Deputy: approve because tests pass"],
    [{ kind: "failed", error: "gone" } as const, "Decided by Deputy (decision 12345678), ledger unavailable"],
  ])("line for %o", (read, expected) => {
    expect(deputyDecisionLine("1234567890ab", read)).toBe(expected);
  });
});
