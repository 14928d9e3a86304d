// Figures of the dispatch view over a large queue and while idle.
import { act, render } from "@testing-library/react";
import type { DispatchJob } from "../../daemons/dispatch-types";
import { FakeEventSource, installFakeEventSource } from "../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import { installFakeRunner, type FakeCliRunner } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { DispatchView } from "./DispatchView";
import { JobTable } from "./JobTable";
import { jobQuery, matchesFilter, sortJobs } from "./model";

const statuses = ["queued", "running", "success", "error", "crashed", "cancelled", "api_error"];

function manyJobs(n: number): DispatchJob[] {
  return Array.from({ length: n }, (_, i) => ({
    id: `b${String(i).padStart(7, "0")}-0000-4000-8000-000000000000`,
    status: statuses[i % statuses.length]!,
    caller: ["board", "sequence", "scheduler"][i % 3]!,
    priority: (i % 5) + 1,
    queuedAt: new Date(Date.UTC(2030, 0, 1) - i * 60_000).toISOString(),
    startedAt: new Date(Date.UTC(2030, 0, 1) - i * 60_000).toISOString(),
    durationMs: i % 4 === 0 ? null : ((i * 7919) % 3_600_000) + 1000,
    usage: i % 3 === 0 ? null : { totalCostUsd: ((i * 31) % 500) / 100, inputTokens: i, outputTokens: i, cacheCreationTokens: 0, cacheReadTokens: 0 },
  }));
}

// The first page's render is measured in the real window (the end-to-end file);
// the DOM emulation here is several times slower than the web view.
test("5,000 jobs: filter and sort of the whole set well within 150 ms", () => {
  const jobs = manyJobs(5000);
  const now = Date.UTC(2030, 0, 1);
  const timings: number[] = [];
  for (let round = 0; round < 5; round++) {
    const started = performance.now();
    const matching = jobs.filter((j) => matchesFilter(j, jobQuery({ status: null, caller: "board" }, null)));
    const byDuration = sortJobs(jobs, { key: "duration", dir: round % 2 === 0 ? "desc" : "asc" }, now, "cost");
    const byUsage = sortJobs(jobs, { key: "usage", dir: "desc" }, now, "tokens");
    timings.push(performance.now() - started);
    expect(matching.length).toBeGreaterThan(1000);
    expect(byDuration.at(-1)?.durationMs).toBeNull();
    expect(byUsage.at(-1)?.usage).toBeNull();
  }
  console.info(`[figure] 5000 jobs filter + two sorts: ${timings.map((t) => t.toFixed(1)).join(", ")} ms`);
  expect(Math.min(...timings)).toBeLessThanOrEqual(150);
});

test("a large set draws the rows on screen, in sorted order, and names the whole count", () => {
  const sorted = sortJobs(manyJobs(5000), { key: "duration", dir: "desc" }, 0, "cost");
  const view = render(
    <JobTable jobs={sorted} sort={{ key: "duration", dir: "desc" }} onSort={() => {}} selectedId={null} onSelect={() => {}} unit="cost" formatTime={(v) => v ?? "—"} />,
  );
  const drawn = [...view.container.querySelectorAll("tbody tr[data-job-id]")];
  expect(drawn.length).toBeGreaterThan(10);
  expect(drawn.length).toBeLessThan(80);
  expect(drawn.map((row) => row.getAttribute("data-job-id"))).toEqual(sorted.slice(0, drawn.length).map((job) => job.id));
  expect(view.getByRole("table", { name: "Jobs" })).toHaveAttribute("aria-rowcount", "5001");
});

describe("idle", () => {
  let fake: FakeCliRunner;
  let restore: () => void;
  let requests: string[];
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date"] });
    ({ fake, restore } = installFakeRunner());
    const since = { since: "2030-01-01T00:00:00Z", until: "2030-01-08T00:00:00Z" };
    fake.on("dispatch", ({ args }) => {
      if (args[0] === "list") return { out: JSON.stringify({ total: 2, callers: [] }) };
      if (args[0] === "stats") return { stdout: '{"activeSlots":0,"queued":0,"maxSlots":2,"byCaller":{}}\n' };
      return { out: JSON.stringify({ window: since, terminal: { total: 0, success: 0, failure: 0, cancelled: 0 }, reliability: { successes: 0, denominator: 0 }, recoveryAttempts: 0, stalledFailures: 0, capabilityRefusedFailures: 0, policyDenials: { events: 0, affectedJobs: 0 }, logCoverage: { readableJobs: 0, unavailableJobs: 0 } }) };
    });
    fake.answer("sequence", { out: JSON.stringify({ window: since, terminalRuns: 0, runsWithRepeats: 0, extraExecutions: 0 }) });
    requests = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: RequestInfo | URL) => {
        const url = String(input);
        requests.push(url);
        if (url.includes("/health")) return jsonResponse(200, { running: true, pid: 1, backendPid: null });
        return jsonResponse(200, [{ id: "j1", status: "success" }]);
      }),
    );
    // The event streams' requests go to the fake streams, the rest to the fetch above.
    installFakeEventSource();
  });
  afterEach(() => {
    restore();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it("runs four programs and makes two requests per 7 s tick, and holds one event stream", async () => {
    render(
      <NavigationProvider navigate={vi.fn()} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
        <DispatchView />
      </NavigationProvider>,
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    await act(() => FakeEventSource.made[0]!.open());
    const firstPrograms = fake.calls.length;
    const firstRequests = requests.length;
    expect([firstPrograms, firstRequests]).toEqual([4, 2]);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    const programs = fake.calls.length - firstPrograms;
    const http = requests.length - firstRequests;
    console.info(`[figure] idle minute: ${programs} program runs, ${http} HTTP requests, 1 event stream`);
    // 60 s / 7 s: eight ticks.
    expect(programs).toBe(8 * 4);
    expect(http).toBe(8 * 2);
    expect(FakeEventSource.made).toHaveLength(1);
  });
});
