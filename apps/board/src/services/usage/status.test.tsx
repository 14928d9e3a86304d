import { act, render } from "@testing-library/react";
import { failWith, ok } from "../../bridge/result";
import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import { usageConfigFrom, usagePoll } from "./client";
import { UsageStatusProvider, useUsageStatus, type UsageReads, type UsageStatusValue } from "./status";

let seen: UsageStatusValue;
function Probe() {
  seen = useUsageStatus();
  return null;
}

const snapshot = { provider: "claude", ok: true, meters: [] };
let visibility: DocumentVisibilityState = "visible";

beforeEach(() => {
  vi.useFakeTimers();
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});
afterEach(() => vi.useRealTimers());

function reads(dispatch: () => unknown, interval = 300_000) {
  const calls = { usage: 0 };
  const r: UsageReads = {
    getUsage: async () => {
      calls.usage++;
      return ok([snapshot]);
    },
    getConfig: async () => ok(usageConfigFrom({ refreshIntervalMs: interval })),
    getDispatchSettings: async () => ok(dispatch()),
  };
  return { r, calls };
}

const mount = async (r: UsageReads) => {
  render(
    <UsageStatusProvider reads={r}>
      <Probe />
    </UsageStatusProvider>,
  );
  await act(() => vi.advanceTimersByTimeAsync(0));
};

it("takes the dispatch policy and threshold only when they are valid", async () => {
  let dispatch: unknown = { usageGatePolicy: "included", meterThreshold: 0.9 };
  const { r } = reads(() => dispatch);
  await mount(r);
  expect(seen).toMatchObject({ status: { kind: "ready", snapshots: [snapshot] }, policy: "included", threshold: 0.9, warnPct: 80 });
  for (dispatch of [{ usageGatePolicy: "free", meterThreshold: 1.5 }, { meterThreshold: "0.9" }, ["x"]]) {
    await act(() => seen.refresh());
    expect(seen).toMatchObject({ policy: "included", threshold: 0.9 });
  }
});

it("refreshes on its interval, skips while hidden and refreshes on becoming visible", async () => {
  const { r, calls } = reads(() => ({}), 60_000);
  await mount(r);
  const afterMount = calls.usage;
  // One at mount, one more as the configuration read changes the interval.
  expect(afterMount).toBe(2);
  await act(() => vi.advanceTimersByTimeAsync(60_000));
  expect(calls.usage).toBe(afterMount + 1);
  visibility = "hidden";
  await act(() => vi.advanceTimersByTimeAsync(60_000));
  expect(calls.usage).toBe(afterMount + 1);
  visibility = "visible";
  await act(async () => {
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(calls.usage).toBe(afterMount + 2);
});

// A timer does not hold a delay past 2^31 - 1 ms: it would fire at once, and again every millisecond.
it.each([
  ["past what a timer holds", 1e15, true],
  ["read as Infinity", Infinity, true],
  ["not positive", 0, true],
  ["the longest a timer holds", 2 ** 31 - 1, false],
])("an interval %s never reads without pause; a refused one reads on the default interval", async (_, interval, refused) => {
  const { r, calls } = reads(() => ({}), interval);
  await mount(r);
  const afterMount = calls.usage;
  await act(() => vi.advanceTimersByTimeAsync(1_000));
  expect(calls.usage).toBe(afterMount);
  if (refused) {
    await act(() => vi.advanceTimersByTimeAsync(300_000));
    expect(calls.usage).toBe(afterMount + 1);
  }
});

it("a failed first read is the error; a failed read after a good one keeps its snapshots; a refresh during one runs once after it", async () => {
  const pending: ((answer: Awaited<ReturnType<UsageReads["getUsage"]>>) => void)[] = [];
  const r: UsageReads = {
    getUsage: () => new Promise((resolve) => pending.push(resolve)),
    getConfig: async () => ok(usageConfigFrom({})),
    getDispatchSettings: async () => ok({}),
  };
  await mount(r);
  const answer = async (n: number, a: Awaited<ReturnType<UsageReads["getUsage"]>>) => act(async () => pending[n]!(a));
  await answer(0, failWith("usage get failed (exit 2): down"));
  expect(seen.status).toEqual({ kind: "error", message: "usage get failed (exit 2): down" });

  // "Poll now" asks while a tick's read is out: its read runs after that one.
  void seen.refresh();
  void seen.refresh();
  expect(pending).toHaveLength(2);
  await answer(1, ok([snapshot]));
  expect(pending).toHaveLength(3);
  await answer(2, failWith("usage get failed (exit 2): down again"));
  expect(seen.status).toEqual({ kind: "ready", snapshots: [snapshot], refreshError: "usage get failed (exit 2): down again" });
  expect(pending).toHaveLength(3);
});

describe("the usage program", () => {
  let fake: FakeCliRunner;
  let restore: () => void;
  beforeEach(() => ({ fake, restore } = installFakeRunner()));
  afterEach(() => restore());

  it("guards every snapshot of a poll", async () => {
    fake.answer("usage", printed([snapshot, { provider: "codex", ok: "yes", meters: [] }]));
    const answer = await usagePoll();
    expect(answer.ok || answer.error.message).toBe("usage poll printed an unrecognised report (exit 0)");
    fake.answer("usage", { code: 2, stderr: "no providers" });
    const failed = await usagePoll();
    expect(failed.ok || failed.error.message).toBe("usage poll failed (exit 2): no providers");
  });

  it("collects the header choice of each provider", () => {
    expect(usageConfigFrom({ "provider.claude.header": "five", "provider..header": "x", "provider.codex.header": 3, warnAtUtilizationPct: 70 })).toEqual({
      refreshIntervalMs: 300_000,
      warnAtUtilizationPct: 70,
      header: { claude: "five" },
    });
  });
});
