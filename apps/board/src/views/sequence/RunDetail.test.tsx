import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { installFakeRunner, printed, written, type FakeCliRunner, type ScriptedRun } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { RunDetail } from "./RunDetail";

vi.setConfig({ testTimeout: 15_000 });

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

test("a blocked run is polled, and the detail follows it once it is queued", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let status = "blocked";
  script(() => written(run({ status, steps: [] })));
  view();
  await screen.findByText("blocked");
  status = "queued";
  await act(async () => {
    await vi.advanceTimersByTimeAsync(3100);
  });
  await waitFor(() => expect(screen.getByText("queued")).toBeInTheDocument());
  expect(statusReads()).toBeGreaterThanOrEqual(2);
});

test("a finished run is not polled", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  script(() => written(run({ status: "succeeded" })));
  view();
  await screen.findByText("succeeded");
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
  fireEvent.click(screen.getByRole("button", { name: "Confirm force re-pin?" }));
  await waitFor(() => expect(fake.argsOf("sequence")).toContainEqual(["update", "r1000000-aaaa", "--re-pin", "--force"]));
});
