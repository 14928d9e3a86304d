import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { installFakeRunner, printed, written, type FakeCliRunner } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { SequenceView } from "./SequenceView";

vi.setConfig({ testTimeout: 20_000 });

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

const run = (id: string, status: string, archivedAt: string | null = null) => ({
  id,
  sequenceName: "code-task",
  sequenceVersion: 1,
  title: `Run ${id}`,
  status,
  projectId: null,
  createdAt: "2026-01-01T00:00:00Z",
  updatedAt: "2026-01-01T00:00:00Z",
  startedAt: "2026-01-01T00:00:00Z",
  finishedAt: null,
  archivedAt,
  steps: [],
});

const runs = [run("aaaa1111", "succeeded"), run("bbbb2222", "running"), run("cccc3333", "failed", "2026-01-02T00:00:00Z")];

function script(failRuns: () => boolean) {
  fake.on("sequence", ({ args }) => {
    if (args[0] === "runs" && args.includes("--summary")) return written({ total: 3, projects: [{ projectId: null, count: 3 }] });
    if (args[0] === "runs") return failRuns() ? { code: 2, stderr: "database is locked" } : written(runs);
    if (args[0] === "settings") return printed({});
    if (args[0] === "status") return written(runs[0]);
    return printed({});
  });
  fake.on("project", () => written([]));
  fake.on("messaging", () => printed([]));
}

const view = () =>
  render(
    <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
      <SequenceView />
    </NavigationProvider>,
  );

test("a failed quiet refresh keeps the last good list and says so; the next one clears it", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  let fail = false;
  script(() => fail);
  view();
  expect(await screen.findByText("Run aaaa1111")).toBeInTheDocument();
  fail = true;
  await act(async () => {
    await vi.advanceTimersByTimeAsync(7100);
  });
  expect(await screen.findByText(/^Refresh failed, .*Showing the last good list/)).toBeInTheDocument();
  expect(screen.getByText("Run bbbb2222")).toBeInTheDocument();
  fail = false;
  await act(async () => {
    await vi.advanceTimersByTimeAsync(7100);
  });
  await waitFor(() => expect(screen.queryByText(/^Refresh failed/)).toBeNull());
});

test("a failed read the operator asks for shows the failure", async () => {
  let fail = false;
  script(() => fail);
  view();
  await screen.findByText("Run aaaa1111");
  fail = true;
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByText(/^sequence runs failed, /)).toBeInTheDocument();
});

test("a multi-selection offers the bulk actions with their checks", async () => {
  script(() => false);
  view();
  fireEvent.click(await screen.findByText("Run aaaa1111"));
  fireEvent.click(screen.getByText("Run bbbb2222"), { ctrlKey: true });
  expect(await screen.findByText("2 selected")).toBeInTheDocument();
  expect(screen.getByText("Can’t archive: 1 selected run is still live (running)")).toBeInTheDocument();
  expect(screen.getByText("Can’t unarchive: none of the 2 selected runs are archived")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Archive 2" })).toBeDisabled();
  fireEvent.click(screen.getByText("Run cccc3333"), { shiftKey: true });
  expect(await screen.findByText("2 selected")).toBeInTheDocument();
});
