import { act, fireEvent, render, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { failWith, ok, type Result } from "../../bridge/result";
import type { DispatchJob } from "../../daemons/dispatch-types";
import { installFakeEventSource, type FakeEventSource } from "../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import { installFakeRunner, type FakeCliRunner } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import type { NavigationTarget } from "../types";
import { DispatchView, type DispatchReaders } from "./DispatchView";

const job = (id: string, fields: Partial<DispatchJob> = {}): DispatchJob => ({
  id,
  status: "success",
  caller: "board",
  priority: 3,
  queuedAt: "2030-01-01T00:00:00Z",
  ...fields,
});
const J1 = "a1000000-0000-4000-8000-000000000001";
const J2 = "a2000000-0000-4000-8000-000000000002";
const FAR = "af000000-0000-4000-8000-0000000000ff";

let Source: typeof FakeEventSource;
let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "setInterval", "clearTimeout", "clearInterval", "Date"] });
  ({ fake, restore } = installFakeRunner());
  fake.answer("directives", { code: 67, stderr: "no snapshot" });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: RequestInfo | URL) => {
      const url = String(input);
      if (url.includes("/logs")) return jsonResponse(200, []);
      return jsonResponse(404, { error: "not here" });
    }),
  );
  // After the fetch above, which answers every other request.
  Source = installFakeEventSource();
});
afterEach(() => {
  restore();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function readers(over: Partial<DispatchReaders> = {}): DispatchReaders & { [K in keyof DispatchReaders]: ReturnType<typeof vi.fn> } {
  const base: DispatchReaders = {
    list: async () => ok([job(J1), job(J2, { status: "queued" })]),
    summary: async () => ok({ total: 250, callers: [{ caller: "board", count: 2 }] }),
    stats: async () => ok({ activeSlots: 0, queued: 1, maxSlots: 2, byCaller: { board: { running: 0, queued: 1 } } }),
    health: async () => ok({ running: true, pid: 42, backendPid: null }),
    dispatchHistory: async () => failWith("no history"),
    sequenceHistory: async () => failWith("no history"),
  };
  const merged = { ...base, ...over };
  return Object.fromEntries(Object.entries(merged).map(([k, f]) => [k, vi.fn(f)])) as never;
}

function renderView(node: ReactNode, target: NavigationTarget | null = null, clearTarget = vi.fn()) {
  return render(
    <NavigationProvider navigate={vi.fn()} pendingTarget={target} clearTarget={clearTarget} openUpdate={() => {}}>
      {node}
    </NavigationProvider>,
  );
}

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

test("a failed summary still reaches the ready state, counting only the shown jobs", async () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  renderView(<DispatchView readers={readers({ summary: async () => failWith("summary broke") })} />);
  await settle();
  expect(screen.getByText("daemon up (pid 42)")).toBeInTheDocument();
  expect(screen.getByText("showing 2")).toBeInTheDocument();
  expect(screen.queryByText("Load more")).toBeNull();
  expect(warn).toHaveBeenCalledWith("[board] dispatch summary read failed", expect.any(Error));
  warn.mockRestore();
});

test("a hung history read leaves the fresh list shown within a second of its answer; a failed side read says so in its own part", async () => {
  let status = "queued";
  const r = readers({
    list: async () => ok([job(J1, { status })]),
    dispatchHistory: () => new Promise<never>(() => {}),
    stats: async () => failWith("orlim-dispatch stats exited with code 1"),
  });
  renderView(<DispatchView readers={r} />);
  await act(() => vi.advanceTimersByTimeAsync(1000));
  expect(within(screen.getByTitle(J1).closest("tr")!).getByText("queued")).toBeInTheDocument();
  expect(screen.getByText("daemon up (pid 42)")).toBeInTheDocument();
  expect(screen.getByText("stats failed, orlim-dispatch stats exited with code 1")).toBeInTheDocument();
  expect(screen.getByText("sequence history failed, no history")).toBeInTheDocument();
  // The next tick's list lands while the first history read is still out.
  status = "running";
  await act(() => vi.advanceTimersByTimeAsync(7000 + 1000));
  expect(within(screen.getByTitle(J1).closest("tr")!).getByText("running")).toBeInTheDocument();
  expect(r.dispatchHistory).toHaveBeenCalledTimes(1);
  expect(r.list).toHaveBeenCalledTimes(2);
});

test("Load more asks for 100 more jobs and the total decides whether it is offered", async () => {
  const r = readers();
  renderView(<DispatchView readers={r} />);
  await settle();
  expect(screen.getByText("showing 2 of 250 matching")).toBeInTheDocument();
  fireEvent.click(screen.getByText("Load more"));
  await settle();
  expect(r.list.mock.calls.map((c) => c[1])).toEqual([100, 200]);
});

test("a failed background refresh keeps the open job detail and the last good list", async () => {
  let fail = false;
  const r = readers({ list: async () => (fail ? failWith("dispatch list failed: HTTP 500") : ok([job(J1), job(J2)])) });
  renderView(<DispatchView readers={r} />);
  await settle();
  fireEvent.click(screen.getByTitle(J1));
  expect(screen.getByLabelText("Job detail")).toBeInTheDocument();
  fail = true;
  await act(() => vi.advanceTimersByTimeAsync(7000));
  expect(screen.getByText(/refresh failed, showing the last good list: dispatch list failed: HTTP 500/)).toBeInTheDocument();
  expect(within(screen.getByLabelText("Job detail")).getByText(J1.slice(0, 8))).toBeInTheDocument();
  expect(screen.getByTitle(J2)).toBeInTheDocument();
  fail = false;
  await act(() => vi.advanceTimersByTimeAsync(7000));
  expect(screen.queryByText(/refresh failed/)).toBeNull();
});

test("a deep link to a job off the page opens it once the daemon returns it", async () => {
  const clearTarget = vi.fn();
  const fetchJob = vi.fn(async (id: string): Promise<Result<DispatchJob>> => ok(job(id, { status: "error", exitReason: "stalled", exitCode: 1 })));
  renderView(<DispatchView readers={readers()} fetchJob={fetchJob} />, { view: "dispatch", intent: { kind: "row", id: FAR } }, clearTarget);
  await settle();
  expect(clearTarget).toHaveBeenCalled();
  expect(fetchJob).toHaveBeenCalledWith(FAR);
  const detail = screen.getByLabelText("Job detail");
  expect(within(detail).getByText(FAR.slice(0, 8))).toBeInTheDocument();
  expect(within(detail).getByText("stalled (exit 1)")).toBeInTheDocument();
});

test("a deep link whose job the daemon does not know shows no detail", async () => {
  renderView(<DispatchView readers={readers()} fetchJob={async () => failWith("job not found")} />, { view: "dispatch", intent: { kind: "row", id: FAR } });
  await settle();
  expect(screen.queryByLabelText("Job detail")).toBeNull();
});

test("a burst of 100 transitions in one second causes at most two list refreshes", async () => {
  const r = readers();
  renderView(<DispatchView readers={r} />);
  await settle();
  const before = r.list.mock.calls.length;
  const stream = Source.open("/events")[0]!;
  for (let i = 0; i < 100; i++) {
    await act(() => stream.send("transition", JSON.stringify({ jobId: J1, to: "running" })));
    await act(() => vi.advanceTimersByTimeAsync(10));
  }
  await act(() => vi.advanceTimersByTimeAsync(1500));
  const refreshes = r.list.mock.calls.length - before;
  expect(refreshes).toBeGreaterThanOrEqual(1);
  expect(refreshes).toBeLessThanOrEqual(2);
});

test("the list failing on a normal load shows the daemon-down state", async () => {
  renderView(<DispatchView readers={readers({ list: async () => failWith("dispatch list failed: could not reach http://x: refused") })} />);
  await settle();
  expect(screen.getByText("The dispatch daemon is not running.")).toBeInTheDocument();
  expect(screen.getByText("Open Foreman")).toBeInTheDocument();
});

test("an open circuit shows its banner and Clear circuit resets it", async () => {
  fake.answer("dispatch", { stdout: '{"reset":true,"wasOpen":true,"clearedFailures":3,"clearedOpenUntil":null}\n' });
  const r = readers({ health: async () => ok({ running: true, pid: 1, backendPid: null, circuit: { open: true, openUntil: null, reopensInMs: 60_001 } }) });
  renderView(<DispatchView readers={r} />);
  await settle();
  expect(screen.getByText("Queue parked, provider circuit open")).toBeInTheDocument();
  expect(screen.getByText(/deferred until ~2 min from now\./)).toBeInTheDocument();
  fireEvent.click(screen.getByText("Clear circuit"));
  await settle();
  expect(fake.argsOf("dispatch")).toContainEqual(["circuit", "reset"]);
  expect(r.list).toHaveBeenCalledTimes(2);
});

test("a daemon that stops answering during a background refresh shows the unavailable state until it is back", async () => {
  let down = false;
  const r = readers({ list: async () => (down ? failWith("dispatch list failed: could not reach http://127.0.0.1:9790: refused") : ok([job(J1)])) });
  renderView(<DispatchView readers={r} />);
  await settle();
  expect(screen.getByTitle(J1)).toBeInTheDocument();
  down = true;
  await act(() => vi.advanceTimersByTimeAsync(7000));
  expect(screen.getByText("The dispatch daemon is not running.")).toBeInTheDocument();
  expect(screen.getByText("Open Foreman")).toBeInTheDocument();
  expect(screen.queryByTitle(J1)).toBeNull();
  down = false;
  await act(() => vi.advanceTimersByTimeAsync(7000));
  expect(screen.getByTitle(J1)).toBeInTheDocument();
});

// A list read that the test releases by hand; every other read answers at once.
function slowList(status: () => string) {
  const pending: (() => void)[] = [];
  let calls = 0;
  const list = async () => {
    calls += 1;
    await new Promise<void>((resolve) => pending.push(resolve));
    return ok([job(J1, { status: status() })]);
  };
  return { list, calls: () => calls, release: () => pending.splice(0).forEach((resolve) => resolve()) };
}

test("ticks while a slow load is out neither discard it nor pile up: one load runs after it", async () => {
  const slow = slowList(() => "queued");
  renderView(<DispatchView readers={readers({ list: slow.list })} />);
  await act(() => vi.advanceTimersByTimeAsync(7000 * 3));
  expect(slow.calls()).toBe(1);
  act(() => slow.release());
  await settle();
  expect(screen.getByTitle(J1)).toBeInTheDocument();
  expect(slow.calls()).toBe(2);
  await act(() => vi.advanceTimersByTimeAsync(1000));
  expect(slow.calls()).toBe(2);
});

test("a transition that arrives while a load is out shows as soon as that load ends", async () => {
  let status = "queued";
  const slow = slowList(() => status);
  renderView(<DispatchView readers={readers({ list: slow.list })} />);
  await settle();
  act(() => slow.release());
  await settle();
  await act(() => vi.advanceTimersByTimeAsync(6900));
  // The tick's load is out when the job starts running.
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(slow.calls()).toBe(2);
  status = "running";
  await act(() => Source.open("/events")[0]!.send("transition", JSON.stringify({ jobId: J1, to: "running" })));
  await act(() => vi.advanceTimersByTimeAsync(700));
  act(() => slow.release());
  await settle();
  expect(slow.calls()).toBe(3);
  act(() => slow.release());
  await settle();
  expect(within(screen.getByTitle(J1).closest("tr")!).getByText("running")).toBeInTheDocument();
});

test("a job opened from outside the page keeps its detail mounted across loads", async () => {
  const fetchJob = vi.fn(async (id: string): Promise<Result<DispatchJob>> => ok(job(id, { status: "error", exitCode: 1 })));
  renderView(<DispatchView readers={readers()} fetchJob={fetchJob} />, { view: "dispatch", intent: { kind: "row", id: FAR } });
  await settle();
  const detail = screen.getByLabelText("Job detail");
  const directiveReads = fake.argsOf("directives").length;
  await act(() => vi.advanceTimersByTimeAsync(7000 * 2));
  expect(fetchJob.mock.calls.length).toBeGreaterThan(1);
  expect(screen.getByLabelText("Job detail")).toBe(detail);
  expect(fake.argsOf("directives")).toHaveLength(directiveReads);
});

test("a job off the page stays open through a failed re-fetch, and takes the next good answer", async () => {
  let answer: Result<DispatchJob> = ok(job(FAR, { status: "running" }));
  const fetchJob = vi.fn(async (): Promise<Result<DispatchJob>> => answer);
  renderView(<DispatchView readers={readers()} fetchJob={fetchJob} />, { view: "dispatch", intent: { kind: "row", id: FAR } });
  await settle();
  expect(within(screen.getByLabelText("Job detail")).getByText(FAR.slice(0, 8))).toBeInTheDocument();
  answer = failWith("the dispatch daemon is not running");
  const before = fetchJob.mock.calls.length;
  await act(() => vi.advanceTimersByTimeAsync(7000));
  expect(fetchJob.mock.calls.length).toBeGreaterThan(before);
  expect(within(screen.getByLabelText("Job detail")).getByText(FAR.slice(0, 8))).toBeInTheDocument();
  answer = ok(job(FAR, { status: "error", exitCode: 1 }));
  await act(() => vi.advanceTimersByTimeAsync(7000));
  expect(within(screen.getByLabelText("Job detail")).getAllByText("error").length).toBeGreaterThan(0);
});
