import { act, render } from "@testing-library/react";
import type { DispatchJob } from "../../daemons/dispatch-types";
import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import { UsageUnitProvider, useUsageUnit, type UsageUnitValue } from "./unit";
import { jobUsageSummary, runUsageSummary, usageSortValue, usageSummaryText } from "./units";

const now = Date.parse("2025-06-01T12:00:00Z");
const job = (fields: Partial<DispatchJob>): DispatchJob => ({ id: "j", status: "success", ...fields });
const runUsage = {
  workerSteps: 5,
  tokenSteps: 5,
  inputTokens: 1200,
  outputTokens: 300,
  cacheCreationTokens: 500,
  cacheReadTokens: 9000,
  turnSteps: 3,
  numTurns: 40,
  toolCalls: 12,
  workerMs: 65_000,
  gateMs: 0,
  costEstimated: false,
};

test("a running job's reported cost is shown as estimated", () => {
  const summary = jobUsageSummary(job({ status: "running", costSource: "reported", usage: { totalCostUsd: 0.42, inputTokens: 0, outputTokens: 0, cacheCreationTokens: 0, cacheReadTokens: 0 } }), now);
  expect(usageSummaryText(summary, "cost").text).toBe("~$0.42");
  expect(usageSummaryText(summary, "cost").hover.split("\n")[0]).toBe("Cost $0.42 (estimated)");
});

test("tokens count fresh ones and show the cache in the hover", () => {
  const summary = runUsageSummary({ costUsd: 1.5, usage: runUsage });
  expect(usageSummaryText(summary, "tokens").text).toBe("2.0k");
  expect(usageSummaryText(summary, "tokens").hover.split("\n")[1]).toBe(
    "Tokens 2.0k fresh (1.2k in · 300 out · 500 cache write) · 9.0k cache read",
  );
  expect(usageSortValue(summary, "tokens")).toBe(2000);
});

test("a run whose steps partly reported turns is marked partial", () => {
  const { text, hover } = usageSummaryText(runUsageSummary({ usage: runUsage }), "turns");
  expect(text).toBe("≥40");
  expect(hover.split("\n")[2]).toBe("Turns ≥40 (2 of 5 worker steps reported none) · 12 tool calls");
  expect(hover.split("\n")[3]).toBe("Time 1m 5s worker");
});

test("a run usage missing one number counts as none at all", () => {
  const { gateMs: _, ...incomplete } = runUsage;
  const summary = runUsageSummary({ costUsd: 2, usage: incomplete });
  expect(summary).toEqual({ costUsd: 2, costEstimated: false, tokens: null, turns: null, toolCalls: null, workerMs: null, gateMs: null });
  expect(usageSummaryText(summary, "time").hover).toBe("Cost $2.00\nTokens —\nTurns —\nTime —");
});

test.each([
  [job({ status: "queued" }), null],
  [job({ status: "running", startedAt: new Date(now - 90_000).toISOString() }), 90_000],
  [job({ status: "running", startedAt: new Date(now + 5000).toISOString() }), 0],
  [job({ status: "error", durationMs: 1234 }), 1234],
])("worker time of %j is %s", (j, ms) => {
  expect(jobUsageSummary(j, now).workerMs).toBe(ms);
});

test("a job without turns shows a dash and sums its tool mix", () => {
  const summary = jobUsageSummary(job({ toolMix: { Read: 2, Edit: 3 } }), now);
  expect(usageSummaryText(summary, "turns").text).toBe("—");
  expect(summary.toolCalls).toBe(5);
});

describe("the usage unit", () => {
  let fake: FakeCliRunner;
  let restore: () => void;
  beforeEach(() => ({ fake, restore } = installFakeRunner()));
  afterEach(() => restore());

  let seen: UsageUnitValue;
  const Probe = () => {
    seen = useUsageUnit();
    return null;
  };

  it.each([
    ["tokens", "tokens"],
    ["hours", "cost"],
  ])("%s reads as %s", async (stored, unit) => {
    fake.answer("sequence", printed({ usageDisplayUnit: stored }));
    render(
      <UsageUnitProvider>
        <Probe />
      </UsageUnitProvider>,
    );
    await act(async () => {});
    await vi.waitFor(() => expect(seen.unit).toBe(unit));
  });

  it("is cost outside a provider", () => {
    render(<Probe />);
    expect(seen.unit).toBe("cost");
  });
});
