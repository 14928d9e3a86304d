import { describe, expect, it } from "vitest";
import { firstGateStep, hasNoEntryStep, isSequenceRun, keepIfListed, readRunList, specSummary, startsWithWorker, type SequenceSpec } from "./records";

const good = { id: "r1", status: "running", sequenceName: "code-task", steps: [{ id: "s1", stepName: "plan", status: "running" }] };

describe("isSequenceRun", () => {
  it.each([
    ["a run with steps", good, true],
    ["a run without steps", { id: "r1", status: "queued", sequenceName: "s" }, true],
    ["steps not an array", { ...good, steps: { plan: 1 } }, false],
    ["steps null", { ...good, steps: null }, false],
    ["a missing id", { status: "running", sequenceName: "s", steps: [] }, false],
    ["a numeric status", { ...good, status: 3 }, false],
    ["a missing sequence name", { id: "r1", status: "running", steps: [] }, false],
    ["not an object", "r1", false],
  ])("%s", (_, value, accepted) => {
    expect(isSequenceRun(value)).toBe(accepted);
  });
});

describe("readRunList", () => {
  it("leaves out and counts the entries that are not runs, keeping the rest in order", () => {
    const page = readRunList([good, { id: "r2", status: "running" }, "r3", { ...good, id: "r4" }]);
    expect(page.runs.map((r) => r.id)).toEqual(["r1", "r4"]);
    expect(page.unreadable).toBe(2);
  });

  it.each([
    ["without an id", { stepName: "build", status: "running" }],
    ["without a step name", { id: "s2", status: "running" }],
    ["without a status", { id: "s2", stepName: "build" }],
    ["that is text", "build"],
  ])("a step run %s stands as unreadable in its place, the run kept", (_, broken) => {
    const page = readRunList([{ ...good, steps: [good.steps[0], broken, { id: "s3", stepName: "ship", status: "pending" }] }]);
    expect(page.unreadable).toBe(0);
    expect(page.runs[0]!.steps!.map((s) => [s.stepName, s.status, s.unreadable === true])).toEqual([
      ["plan", "running", false],
      ["", "unreadable", true],
      ["ship", "pending", false],
    ]);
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
