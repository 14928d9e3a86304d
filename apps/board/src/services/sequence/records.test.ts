import { describe, expect, it } from "vitest";
import { firstGateStep, hasNoEntryStep, isSequenceRun, keepIfListed, specSummary, startsWithWorker, type SequenceSpec } from "./records";

const good = { id: "r1", status: "running", sequenceName: "code-task", steps: [{ id: "s1", stepName: "plan", status: "running" }] };

describe("isSequenceRun", () => {
  it.each([
    ["a run with steps", good, true],
    ["a run without steps", { id: "r1", status: "queued", sequenceName: "s" }, true],
    ["steps not an array", { ...good, steps: { plan: 1 } }, false],
    ["steps null", { ...good, steps: null }, false],
    ["a missing id", { status: "running", sequenceName: "s", steps: [] }, false],
    ["a numeric status", { ...good, status: 3 }, false],
    ["a step without an id", { ...good, steps: [{ stepName: "plan", status: "running" }] }, false],
    ["a step that is text", { ...good, steps: ["plan"] }, false],
    ["not an object", "r1", false],
  ])("%s", (_, value, accepted) => {
    expect(isSequenceRun(value)).toBe(accepted);
  });
});

const spec = (steps: unknown[], entry = "a"): SequenceSpec => ({ name: "s", entry, parallelism: "serial", version: 1, steps });

describe("spec helpers", () => {
  it.each([
    ["one worker, no gate", spec([{ name: "a", kind: "worker" }]), "1 step · 1 worker"],
    ["workers and a gate", spec([{ name: "a", kind: "worker" }, { name: "g", kind: "human" }, { name: "b", kind: "worker" }]), "3 steps · 2 workers · gate at g"],
    ["no workers", spec([{ name: "a", kind: "transform" }, { name: "b", kind: "setup" }]), "2 steps"],
    ["empty", spec([]), "0 steps"],
  ])("specSummary: %s", (_, s, text) => {
    expect(specSummary(s)).toBe(text);
  });

  it("reads the entry step", () => {
    expect(hasNoEntryStep(spec([{ name: "b", kind: "worker" }]))).toBe(true);
    expect(hasNoEntryStep(spec([{ name: "a", kind: "worker" }]))).toBe(false);
    expect(startsWithWorker(spec([{ name: "a", kind: "worker" }]))).toBe(true);
    expect(startsWithWorker(spec([{ name: "a", kind: "human" }]))).toBe(false);
    expect(firstGateStep(spec([{ name: "a", kind: "worker" }]))).toBeNull();
  });

  it("keeps a selection only while it is listed", () => {
    expect(keepIfListed("s", [spec([])])).toBe("s");
    expect(keepIfListed("gone", [spec([])])).toBe("");
  });
});
