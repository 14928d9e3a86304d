import { act, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Activity, useLayoutEffect } from "react";
import { afterEach, beforeEach } from "vitest";
import { refreshBackendHome } from "../../backend/home";
import { installFakeShell } from "../../bridge/testing/fake-shell";
import { installFakeRunner, printed, written, type FakeCliRunner, type ScriptedRun } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { RunDetail } from "./RunDetail";
import { afterConfirmPause } from "../../ui/testing/confirm";

vi.setConfig({ testTimeout: 15_000 });
// The runner answers through promises and timers; a loaded machine needs more than the 1 s default.
configure({ asyncUtilTimeout: 5000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  restore();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const run = (fields: object = {}) => ({
  id: "r1000000-aaaa",
  sequenceName: "code-task",
  sequenceVersion: 3,
  status: "failed",
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  steps: [{ id: "s1", stepName: "plan", attempt: 1, kind: "worker", status: "failed" }],
  ...fields,
});

function script(status: () => ScriptedRun, other: (args: string[]) => ScriptedRun | undefined = () => undefined) {
  fake.on("sequence", ({ args }) => {
    if (args[0] === "status") return status();
    if (args[0] === "describe") return { code: 64, stderr: "unknown flag --run" };
    return other(args) ?? printed({});
  });
  fake.on("messaging", () => printed([]));
}

const view = () =>
  render(
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <RunDetail runId="r1000000-aaaa" onClose={() => {}} onMutated={() => {}} onStatusChange={() => {}} />
    </NavigationProvider>,
  );
const statusReads = () => fake.argsOf("sequence").filter((a) => a[0] === "status").length;

test.each([
  ["steps that are not a list", { steps: { plan: 1 } }],
  ["a run without an id", { id: undefined }],
])("a run with %s is refused with a content failure, not a crash", async (_, broken) => {
  script(() => written(run(broken)));
  view();
  expect(await screen.findByText("status failed, sequence status printed an unrecognised report")).toBeInTheDocument();
});

test("a pinned definition that cannot be read is warned in the console's words", async () => {
  fake.on("sequence", ({ args }) => (args[0] === "status" ? written(run()) : args[0] === "describe" ? { code: 1, stderr: "boom" } : printed({})));
  fake.on("messaging", () => printed([]));
  view();
  await waitFor(() => expect(console.warn).toHaveBeenCalledWith("[board] could not read the spec run r1000000-aaaa is pinned to", expect.any(String)));
});

test("a step run printed without its keys shows as unreadable in its place; the others stay", async () => {
  const steps = [
    { id: "s1", stepName: "plan", attempt: 1, kind: "worker", status: "succeeded" },
    { stepName: "build", attempt: 1, kind: "worker" },
    { id: "s3", stepName: "ship", attempt: 1, kind: "setup", status: "failed" },
  ];
  script(() => written(run({ steps })));
  view();
  const rows = (await screen.findAllByRole("row")).slice(1).map((r) => r.textContent);
  expect(rows).toEqual(["plan1workersucceeded—", expect.stringMatching(/^unreadable step run/), "ship1setupfailed—"]);
});

test("a running run is polled every 3 s and the detail follows it", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let status = "running";
  script(() => written(run({ status, steps: [] })));
  view();
  await screen.findByText("running");
  status = "succeeded";
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3100);
  });
  await waitFor(() => expect(screen.getByText("succeeded")).toBeInTheDocument());
  expect(statusReads()).toBe(2);
});

// A blocked run waits on another; it is read again when asked, not on a timer.
test.each(["blocked", "succeeded"])("a %s run is not polled", async (status) => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  script(() => written(run({ status })));
  view();
  await screen.findByText(status);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(7000);
  });
  expect(statusReads()).toBe(1);
});

test("a failed poll keeps the last good run and says so; the next good read clears it", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let fail = false;
  script(() => (fail ? { code: 2, stderr: "database locked" } : written(run({ status: "running" }))));
  view();
  await screen.findByText("running");
  fail = true;
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3100);
  });
  expect(await screen.findByText(/^Refresh failed, .*Showing the last good read; retrying\.$/)).toBeInTheDocument();
  expect(screen.getByText("running")).toBeInTheDocument();
  fail = false;
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3100);
  });
  await waitFor(() => expect(screen.queryByText(/^Refresh failed/)).toBeNull());
});

test.each([
  ["names --force", "run is running; re-pin a paused run or use --force", true],
  ["does not", "sequence not found: code-task", false],
])("a re-pin refusal that %s offers Force re-pin: %s", async (_, stderr, offered) => {
  script(
    () => written(run()),
    (args) => (args[0] === "update" ? { code: 2, stderr } : undefined),
  );
  view();
  fireEvent.click(await screen.findByRole("button", { name: "Re-pin" }));
  expect(await screen.findByText(stderr)).toBeInTheDocument();
  expect(screen.queryByRole("button", { name: "Force re-pin" }) !== null).toBe(offered);
  if (!offered) return;
  fireEvent.click(screen.getByRole("button", { name: "Force re-pin" }));
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Confirm force re-pin?" }));
  await waitFor(() => expect(fake.argsOf("sequence")).toContainEqual(["update", "r1000000-aaaa", "--re-pin", "--force"]));
});

describe("the worker of a run", () => {
  const liveRun = () =>
    run({
      status: "running",
      costUsd: 0.61,
      steps: [
        { id: "s1", stepName: "plan", attempt: 1, kind: "worker", status: "succeeded", dispatchJobId: "j-plan" },
        { id: "s2", stepName: "build", attempt: 1, kind: "worker", status: "running", dispatchJobId: "j-live" },
      ],
    });
  const question = {
    id: "q1", jobId: "j-live", status: "open", contract: "sequence", askedAt: "2026-01-01T00:00:00Z",
    expiresAt: new Date(Date.now() + 600_000).toISOString(), questions: [{ question: "Which file?", options: [{ label: "a.ts" }, { label: "b.ts" }] }],
  };
  const sent = (body: string, extra: object = {}) => ({
    id: `m-${body}`, jobId: "j-live", kind: "instruction", body, status: "pending", createdAt: "2026-01-01T00:00:00Z", deliveredAt: null, forwardedToJobId: null, ...extra,
  });
  const relayCalls = (verb: string) => fake.argsOf("relay").filter((a) => a[0] === verb);

  test("a live job shows its questions, and one trimmed instruction goes to that job", async () => {
    const inbox = [sent("carried over", { forwardedToJobId: "j-next" })];
    script(() => written(liveRun()));
    fake.on("relay", ({ args }) => {
      if (args[0] === "questions") return written(args[1] === "j-live" ? [question] : []);
      if (args[0] === "inbox") return written(inbox);
      if (args[0] === "send-message") {
        inbox.push(sent("use b.ts\nnot a.ts"));
        return written(inbox.at(-1));
      }
      return { code: 64 };
    });
    view();
    expect(await screen.findByText("Which file?")).toBeInTheDocument();
    expect(screen.getByText("Sends an instruction to the running build worker.")).toBeInTheDocument();
    expect(screen.getByText("$0.61")).toBeInTheDocument();
    expect(await screen.findByText("forwarded")).toBeInTheDocument();
    const box = screen.getByRole("textbox", { name: "Message the worker" });
    fireEvent.change(box, { target: { value: "  use b.ts\nnot a.ts  " } });
    const reads = relayCalls("inbox").length;
    fireEvent.click(screen.getByRole("button", { name: "Send to worker" }));
    await waitFor(() => expect(box).toHaveValue(""));
    expect(relayCalls("send-message")).toEqual([["send-message", "--job-id", "j-live", "--kind", "instruction", "--body=use b.ts\nnot a.ts"]]);
    await waitFor(() => expect(relayCalls("inbox").length).toBeGreaterThan(reads));
    expect(await screen.findByTitle("use b.ts\nnot a.ts", { normalizer: (t) => t })).toHaveTextContent(/^use b\.ts$/);
  });

  test("a refused instruction stays in the box with the refusal under it, and a failed inbox read says so", async () => {
    script(() => written(liveRun()));
    fake.on("relay", ({ args }) => {
      if (args[0] === "questions") return written([]);
      if (args[0] === "inbox") return { code: 2, stderr: "relay store locked" };
      return { code: 67, stderr: "job j-live has finished" };
    });
    view();
    expect(await screen.findByText(/^delivery state unavailable: .*relay store locked/)).toBeInTheDocument();
    const box = screen.getByRole("textbox", { name: "Message the worker" });
    fireEvent.change(box, { target: { value: "stop" } });
    fireEvent.click(screen.getByRole("button", { name: "Send to worker" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("job j-live has finished");
    expect(box).toHaveValue("stop");
  });

  test("a worker parked by escalation with no earlier job gets the repeated-failure panel and no message target", async () => {
    const parked = run({
      status: "paused",
      steps: [
        { id: "s1", stepName: "setup", attempt: 1, kind: "setup", status: "succeeded" },
        { id: "s2", stepName: "build", attempt: 3, kind: "worker", status: "awaiting-human", dispatchJobId: "j-build" },
      ],
    });
    script(() => written(parked));
    fake.on("messaging", () =>
      printed([{ id: "m1", kind: "human-ack", status: "pending", target: { kind: "operator" }, body: "Three attempts died on the same import error.", payload: { actions: [{ label: "Retry", payload: { action: "retry" } }] } }]),
    );
    fake.on("relay", () => written([]));
    view();
    expect(await screen.findByText("Step ‘build’ keeps failing the same way")).toBeInTheDocument();
    expect(screen.getByText("Three attempts died on the same import error.")).toBeInTheDocument();
    expect(screen.getByText(/^This worker step is parked by escalation/)).toBeInTheDocument();
    fireEvent.change(screen.getByRole("textbox", { name: "Message the worker" }), { target: { value: "try again" } });
    expect(screen.getByRole("button", { name: "Send to worker" })).toBeDisabled();
    fireEvent.click(screen.getByRole("button", { name: "Retry (force)" }));
    await waitFor(() => expect(fake.argsOf("sequence")).toContainEqual(["retry", "r1000000-aaaa", "--force"]));
  });
});

test("a parked worker whose first park-message lookup fails is looked up again on the next poll", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  const parked = run({ status: "paused", steps: [{ id: "s2", stepName: "build", attempt: 3, kind: "worker", status: "awaiting-human" }] });
  script(() => written(parked));
  let lookups = 0;
  fake.on("messaging", () => {
    lookups += 1;
    if (lookups === 1) return { code: 2, stderr: "database locked" };
    return printed([{ id: "m1", kind: "human-ack", status: "pending", target: { kind: "operator" }, body: "Same import error again.", payload: { actions: [{ label: "Retry", payload: { action: "retry" } }] } }]);
  });
  fake.on("relay", () => written([]));
  view();
  await waitFor(() => expect(lookups).toBe(1));
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3100);
  });
  expect(await screen.findByText("Step ‘build’ keeps failing the same way")).toBeInTheDocument();
});

test("a human gate's panel stands in the Steps section, after the worker message box", async () => {
  script(() => written(run({ status: "paused", steps: [{ id: "s2", stepName: "review", attempt: 1, kind: "human", status: "awaiting-human" }] })));
  fake.on("messaging", () => printed([]));
  view();
  const gate = await screen.findByRole("region", { name: "Gate review" });
  expect(screen.getByRole("region", { name: "Steps" })).toContainElement(gate);
  const box = screen.getByRole("region", { name: "Message the worker" });
  expect(box.compareDocumentPosition(gate) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
});

test("the park-message look-up waits while the window is hidden", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let visibility: DocumentVisibilityState = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  script(() => written(run({ status: "paused", steps: [{ id: "s2", stepName: "review", attempt: 1, kind: "human", status: "awaiting-human" }] })));
  let lookups = 0;
  fake.on("messaging", () => {
    lookups += 1;
    return printed([]);
  });
  view();
  await waitFor(() => expect(lookups).toBe(1));
  visibility = "hidden";
  await act(async () => {
    await vi.advanceTimersByTimeAsync(10_000);
  });
  expect(lookups).toBe(1);
  visibility = "visible";
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3100);
  });
  await waitFor(() => expect(lookups).toBeGreaterThan(1));
});

test("each deputy decision reads as its verdict, or as unavailable with the error on hover", async () => {
  const acked = (id: string, decisionId: string) => ({ id, stepName: id, attempt: 1, kind: "human", status: "succeeded", ackedBy: { kind: "deputy", instanceId: "d-1", decisionId } });
  script(() => written(run({ status: "succeeded", steps: [acked("review", "dec-ok"), acked("merge", "dec-gone-123")] })));
  fake.on("deputy", ({ args }) =>
    args[1] === "dec-ok"
      ? printed({ id: "dec-ok", instanceId: "d-1", verdict: "approve", reasoning: "the tests pass", createdAt: "2026-01-01T00:00:00Z", subject: {}, action: { kind: "ack-gate" } })
      : { code: 67, stderr: "decision not found: dec-gone-123" },
  );
  view();
  expect(await screen.findByText("Decided by Deputy: approve because the tests pass")).toBeInTheDocument();
  const failed = screen.getByText("Decided by Deputy (decision dec-gone), ledger unavailable");
  expect(failed).toHaveClass("text-yellow");
  expect(failed.title).toContain("decision not found: dec-gone-123");
});

test("a status change while the graph dialog is open is reported when it closes", async () => {
  const spec = { name: "code-task", version: 3, entry: "plan", parallelism: "serial", steps: [{ name: "plan", kind: "worker", routes: [{ label: null, to: null }] }] };
  let status = "running";
  fake.on("sequence", ({ args }) => (args[0] === "describe" ? printed(spec) : args[0] === "status" ? written(run({ status })) : printed({})));
  fake.on("messaging", () => printed([]));
  fake.on("relay", () => written([]));
  const changes: unknown[] = [];
  render(
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <RunDetail runId="r1000000-aaaa" onClose={() => {}} onMutated={() => {}} onStatusChange={(c) => changes.push(c)} />
    </NavigationProvider>,
  );
  fireEvent.click(await screen.findByRole("button", { name: "Graph" }));
  expect(await screen.findByRole("dialog", { name: "Run graph for code-task" })).toBeInTheDocument();
  status = "succeeded";
  fireEvent.click(screen.getByRole("button", { name: "Refresh run" }));
  await waitFor(() => expect(screen.getAllByText("succeeded").length).toBeGreaterThan(0));
  expect(changes).toEqual([{ previous: null, next: "running" }]);
  fireEvent.click(screen.getByRole("button", { name: "Close" }));
  await waitFor(() => expect(changes).toEqual([{ previous: null, next: "running" }, { previous: "running", next: "succeeded" }]));
});

test("another run opens from its own first read, not under the last run's body and buttons", async () => {
  const spec = { name: "code-task", version: 3, entry: "plan", parallelism: "serial", steps: [{ name: "plan", kind: "worker", routes: [{ label: null, to: null }] }] };
  const other = "r2000000-bbbb";
  let release: () => void = () => {};
  const held = new Promise<void>((r) => (release = r));
  fake.on("sequence", async ({ args }) => {
    if (args[0] === "describe") return printed(spec);
    if (args[0] !== "status") return printed({});
    if (args[1] !== other) return written(run({ status: "running" }));
    await held;
    return written(run({ id: other, status: "paused" }));
  });
  fake.on("messaging", () => printed([]));
  fake.on("relay", () => written([]));
  // What the panel holds at the commit that switches runs, before any effect has run.
  const committed: string[] = [];
  function Panel({ runId }: { runId: string }) {
    useLayoutEffect(() => {
      committed.push(document.querySelector("section[aria-label='Run detail']")?.textContent ?? "");
    });
    return <RunDetail runId={runId} onClose={() => {}} onMutated={() => {}} onStatusChange={() => {}} />;
  }
  const detail = (runId: string) => (
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <Panel runId={runId} />
    </NavigationProvider>
  );
  const { rerender } = render(detail("r1000000-aaaa"));
  await screen.findByRole("button", { name: "Graph" });
  expect(screen.getByText("running")).toBeInTheDocument();

  rerender(detail(other));
  const switched = committed.at(-1) ?? "";
  expect(switched).toContain("r2000000");
  expect(switched).toContain("Loading run…");
  expect(switched).not.toMatch(/running|Graph/);
  expect(screen.queryByRole("button", { name: "Graph" })).toBeNull();

  release();
  expect(await screen.findByText("paused")).toBeInTheDocument();
  expect(await screen.findByRole("button", { name: "Graph" })).toBeInTheDocument();
});

test.each([
  ["a plan linked to a credential, refused by the native read", "refusing to read a credential file: ORLIM-TASK.md"],
  ["a plan the native read gives", null],
])("the proposed plan: %s", async (_, refusal) => {
  const shell = installFakeShell();
  try {
    await refreshBackendHome();
    const plan = "/home/op/.orlim/sequence/_no-project/r1000000-aaaa/ORLIM-TASK.md";
    shell.file(plan, refusal === null ? "# Plan\n\nStep one." : "secret-token-value");
    if (refusal !== null) shell.refuse("plugin:fs|read_text_file", refusal);
    script(() => written(run({ status: "succeeded" })));
    view();
    fireEvent.click(await screen.findByText("Proposed plan"));
    expect(await screen.findByText(refusal === null ? "Step one." : "this file is not shown")).toBeInTheDocument();
    expect(document.body.textContent).not.toContain("secret-token-value");
  } finally {
    shell.uninstall();
  }
});

test("hidden and shown again, an expanded plan stays expanded and an open graph dialog stays open", async () => {
  const shell = installFakeShell();
  try {
    await refreshBackendHome();
    shell.file("/home/op/.orlim/sequence/_no-project/r1000000-aaaa/ORLIM-TASK.md", "# Plan\n\nStep one.");
    const spec = { name: "code-task", version: 3, entry: "plan", parallelism: "serial", steps: [{ name: "plan", kind: "worker", routes: [{ label: null, to: null }] }] };
    fake.on("sequence", ({ args }) => (args[0] === "describe" ? printed(spec) : args[0] === "status" ? written(run({ status: "succeeded" })) : printed({})));
    fake.on("messaging", () => printed([]));
    fake.on("relay", () => written([]));
    const detail = (mode: "visible" | "hidden") => (
      <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
        <Activity mode={mode}>
          <RunDetail runId="r1000000-aaaa" onClose={() => {}} onMutated={() => {}} onStatusChange={() => {}} />
        </Activity>
      </NavigationProvider>
    );
    const { rerender } = render(detail("visible"));
    fireEvent.click(await screen.findByText("Proposed plan"));
    await screen.findByText("Step one.");
    fireEvent.click(await screen.findByRole("button", { name: "Graph" }));
    const dialog = await screen.findByRole("dialog", { name: "Run graph for code-task" });
    rerender(detail("hidden"));
    await act(async () => {});
    rerender(detail("visible"));
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(dialog.isConnected).toBe(true);
    expect(screen.getByText("Proposed plan").closest("details")).toHaveAttribute("open");
  } finally {
    shell.uninstall();
  }
});
