import type { StepRun } from "../services/sequence/records";
import { evidenceSummary, firstLine, parkContextOf, parkSummaryLine, runParkContext } from "./park-context";

const twoPassing = [
  "unit `npm test`: exit 0 (1200ms)",
  "e2e `npm run e2e`: exit 1 (3000ms)",
  "Every failure was a per-test timeout; re-ran the timed-out files alone (`npm run e2e -- a.test.js`): exit 0 (800ms), so this command passes",
].join("\n");

test.each([
  [twoPassing, "passed · 2 commands, all exit 0 (e2e on re-run)"],
  ["unit `npm test`: exit 1 (5ms)\nunit `npm test`: exit 0 (5ms)", "passed · unit exit 1"],
  ["lint `eslint`: skipped (not configured)", "passed · lint skipped"],
  ["free text only", "passed"],
])("evidence summary of %j", (evidence, summary) => {
  expect(evidenceSummary({ state: "passed", evidence })).toBe(summary);
});

test("facts drop long or multi-line values, and state when evidence is present", () => {
  expect(parkContextOf({ grade: "B", verdict: "x".repeat(41), disposition: "a\nb", state: "passed", evidence: "e" })).toEqual({
    facts: [{ label: "grade", value: "B" }],
    body: null,
    evidence: { state: "passed", evidence: "e" },
  });
  expect(parkContextOf({ state: "odd", reason: "  ", detail: "why" })).toEqual({ facts: [{ label: "state", value: "odd" }], body: "why", evidence: null });
  expect(parkContextOf({ nothing: 1 })).toBeNull();
});

test("the run's park context comes from the latest earlier attempt of the awaiting human step", () => {
  const steps = [
    { id: "a", stepName: "review", kind: "human", status: "succeeded", input: { grade: "C" } },
    { id: "b", stepName: "code", kind: "worker", status: "succeeded", input: { grade: "Z" } },
    { id: "c", stepName: "review", kind: "human", status: "awaiting-human", input: {} },
  ] as StepRun[];
  expect(runParkContext(steps)).toEqual({ stepId: "c", context: { facts: [{ label: "grade", value: "C" }], body: null, evidence: null } });
  expect(runParkContext([{ id: "w", stepName: "code", kind: "worker", status: "awaiting-human" }])).toBeNull();
  expect(parkSummaryLine(null)).toBe("Waiting on an operator decision");
  expect(parkSummaryLine({ facts: [{ label: "grade", value: "B" }], body: "\n## **Tests** fail\nmore", evidence: null })).toBe("grade B — Tests fail");
});

test("firstLine strips markers and cuts at 160", () => {
  expect(firstLine("\n  - __bold__ item")).toBe("bold item");
  expect(firstLine("12. " + "x".repeat(200))).toBe("x".repeat(159) + "…");
  expect(firstLine("  \n ")).toBe("");
});
