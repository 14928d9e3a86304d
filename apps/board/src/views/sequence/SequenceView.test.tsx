import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach } from "vitest";
import { ok } from "../../bridge/result";
import { ContextDirectoryProvider } from "../../contexts/ContextDirectoryProvider";
import type { ContextEntry } from "../../contexts/types";
import { installFakeRunner, printed, written, type FakeCliRunner } from "../../services/testing/fake-runner";
import { NavigationProvider } from "../navigation";
import { SequenceView } from "./SequenceView";

vi.setConfig({ testTimeout: 20_000 });

const health = vi.hoisted(() => ({ throws: false, paused: false }));
vi.mock("../../daemons/dispatch", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../daemons/dispatch")>();
  return {
    ...actual,
    dispatchHealth: (...args: Parameters<typeof actual.dispatchHealth>) =>
      health.throws
        ? Promise.reject(new Error("  health probe crashed\n    at probe (daemons/dispatch.ts:40)"))
        : health.paused
          ? (Promise.resolve(ok({ admissionPaused: true })) as ReturnType<typeof actual.dispatchHealth>)
          : actual.dispatchHealth(...args),
  };
});

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  health.throws = false;
  health.paused = false;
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

test("the queue-paused banner follows the health read, also when the runs read fails", async () => {
  health.paused = true;
  script(() => true);
  view();
  expect(await screen.findByText("Queue paused, admission stopped by an operator")).toBeInTheDocument();
  expect(screen.getByText(/sequence runs failed/)).toBeInTheDocument();
});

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

test("a failed first read shows the failure with a retry, which brings the list", async () => {
  let fail = true;
  script(() => fail);
  view();
  expect(await screen.findByText(/^sequence runs failed, /)).toBeInTheDocument();
  fail = false;
  fireEvent.click(screen.getByRole("button", { name: "Retry" }));
  expect(await screen.findByText("Run aaaa1111")).toBeInTheDocument();
  expect(screen.queryByText(/^sequence runs failed, /)).toBeNull();
});

test("a run nested 100,000 levels deep is refused in the console's words, never a stack overflow", async () => {
  const deep = `${"[".repeat(100_000)}${"]".repeat(100_000)}`;
  fake.on("sequence", ({ args }) => {
    if (args[0] === "runs" && args.includes("--summary")) return written({ total: 1, projects: [] });
    if (args[0] === "runs") return { out: `[{"id":"dddd4444","sequenceName":"code-task","status":"running","steps":${deep}}]` };
    return printed({});
  });
  fake.on("project", () => written([]));
  view();
  expect(await screen.findByText(/^sequence runs failed, .*nested deeper than 128 levels/)).toBeInTheDocument();
  expect(screen.queryByText(/Maximum call stack/)).toBeNull();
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

test("while a filter's runs are read, the previous filter's rows are dimmed and the bulk actions wait", async () => {
  let hold: (() => void) | null = null;
  fake.on("sequence", ({ args }) => {
    if (args[0] === "runs" && args.includes("--summary")) return written({ total: 3, projects: [{ projectId: null, count: 3 }] });
    if (args[0] === "runs" && args.includes("--status")) return new Promise((resolve) => (hold = () => resolve(written([runs[1]!]))));
    if (args[0] === "runs") return written(runs);
    if (args[0] === "settings") return printed({});
    return printed({});
  });
  fake.on("project", () => written([]));
  fake.on("messaging", () => printed([]));
  view();
  fireEvent.click(await screen.findByText("Run aaaa1111"));
  fireEvent.click(screen.getByText("Run cccc3333"), { ctrlKey: true });
  expect(await screen.findByText("2 selected")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Clear selection" })).toBeEnabled();
  fireEvent.click(screen.getByRole("button", { name: "running" }));
  await waitFor(() => expect(hold).not.toBeNull());
  expect(screen.getByTestId("list-rows")).toHaveAttribute("data-placeholder", "true");
  expect(screen.getByTestId("placeholder-busy")).toHaveTextContent("Reading runs for status running…");
  for (const button of within(screen.getByTestId("detail-panel")).getAllByRole("button")) expect(button).toBeDisabled();
  await act(async () => hold!());
  await waitFor(() => expect(screen.getByTestId("list-rows")).toHaveAttribute("data-placeholder", "false"));
  expect(screen.queryByTestId("placeholder-busy")).toBeNull();
});

test.each([
  ["every run loaded", 3, "showing 3 of 3 matching", false],
  ["more to load", 4, "showing 3 of 4 matching", true],
])("one malformed run is left out and counted, and the footer counts it as loaded: %s", async (_, total, footer, more) => {
  const broken = { id: "dddd4444", status: "running", title: "no sequence name" };
  fake.on("sequence", ({ args }) => {
    if (args[0] === "runs" && args.includes("--summary")) return written({ total, projects: [] });
    if (args[0] === "runs") return written([runs[0], broken, runs[1]]);
    return printed({});
  });
  fake.on("project", () => written([]));
  view();
  expect(await screen.findByText("Run aaaa1111")).toBeInTheDocument();
  expect(screen.getByText("Run bbbb2222")).toBeInTheDocument();
  expect(screen.getByText("1 run could not be read")).toBeInTheDocument();
  expect(screen.queryByText(/printed an unrecognised report/)).toBeNull();
  expect(await screen.findByText(footer)).toBeInTheDocument();
  expect(screen.queryByRole("button", { name: "Load more" }) !== null).toBe(more);
});

test("a read that throws shows the failure in the console's words", async () => {
  script(() => false);
  health.throws = true;
  view();
  expect(await screen.findByText("sequence runs failed, health probe crashed")).toBeInTheDocument();
});

test("a settings program that fails is reported as a failed filter bootstrap, and the runs still load unfiltered", async () => {
  script(() => false);
  // The same programs, but the settings program fails.
  fake.on("sequence", ({ args }) => {
    if (args[0] === "settings") return { code: 2, stderr: "settings store is locked" };
    if (args[0] === "runs" && args.includes("--summary")) return written({ total: 3, projects: [{ projectId: null, count: 3 }] });
    if (args[0] === "runs") return written(runs);
    return printed({});
  });
  view();
  expect(await screen.findByText("Run aaaa1111")).toBeInTheDocument();
  const bootstrap = vi.mocked(console.warn).mock.calls.find((call) => call[0] === "[board] sequence filter bootstrap failed");
  expect(String(bootstrap?.[1])).toContain("sequence settings get failed (exit 2): settings store is locked");
  expect(screen.getByRole("button", { name: "Refresh" })).toBeEnabled();
  expect(fake.argsOf("sequence").find((a) => a[0] === "runs" && !a.includes("--summary"))).not.toContain("--status");
});

describe("several contexts", () => {
  const entries: ContextEntry[] = [
    { tenantId: "ctx-me", tenantName: null, default: true, personal: true },
    { tenantId: "ctx-ops", tenantName: "Ops", default: false, role: "user" },
  ];
  const project = (id: string, name: string) => ({ id, name, slug: name.toLowerCase(), root: `/src/${id}`, codeIndexable: false });
  const inProject = (id: string, projectId: string) => ({ ...run(id, "succeeded"), projectId });

  function scriptContexts() {
    fake.on("sequence", ({ args }) => {
      if (args[0] === "runs" && args.includes("--summary"))
        return written({ total: 2, projects: [{ projectId: "p1", count: 1 }, { projectId: "p9", count: 1 }] });
      if (args[0] === "runs") return written([inProject("aaaa1111", "p1"), inProject("bbbb2222", "p9")]);
      if (args[0] === "settings") return printed({ defaultRunProject: "ledger" });
      return printed({});
    });
    fake.on("project", (call) => printed(call.contextId === "ctx-ops" ? [project("p9", "Ledger")] : [project("p1", "Board")]));
  }

  const viewWithContexts = () =>
    render(
      <ContextDirectoryProvider read={async () => ok(entries)}>
        <NavigationProvider navigate={() => {}} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
          <SequenceView />
        </NavigationProvider>
      </ContextDirectoryProvider>,
    );

  test("runs of another context's project are named, the default project is found there, and the chips are grouped by context", async () => {
    window.localStorage.clear();
    scriptContexts();
    viewWithContexts();
    expect(await screen.findByText("Ledger · Ops")).toBeInTheDocument();
    expect(screen.getByText("Board · Personal")).toBeInTheDocument();
    expect(screen.queryByText(/^removed · /)).toBeNull();
    await waitFor(() => expect(fake.argsOf("sequence").filter((a) => a[0] === "runs").at(-1)).toEqual(expect.arrayContaining(["--project", "p9"])));
    const chips = screen.getByRole("group", { name: "project" });
    expect(chips).toHaveTextContent(/^projectPersonal:BoardOps:Ledger$/);
    expect(within(chips).getByRole("button", { name: "Ledger" })).toHaveAttribute("aria-pressed", "true");
  });
});
