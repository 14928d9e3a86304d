import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Activity, type ReactNode } from "react";
import { ContextDirectoryContext, emptyContextDirectory, type ContextDirectory } from "../../contexts/ContextDirectoryProvider";
import type { ContextEntry, ContextSelection } from "../../contexts/types";
import { installFakeRunner, printed, written, type FakeCliRunner, type ProgramCall, type ScriptedRun } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { NavigationProvider } from "../navigation";
import type { NavigationTarget } from "../types";
import { MemoryView } from "./MemoryView";
import { afterConfirmPause } from "../../ui/testing/confirm";

vi.setConfig({ testTimeout: 15_000 });

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => {
  window.localStorage.clear();
  ({ fake, restore } = installFakeRunner());
});
afterEach(() => restore());

const entries: ContextEntry[] = [
  { tenantId: "p", tenantName: null, default: true, personal: true },
  { tenantId: "t", tenantName: "Team", default: false },
  { tenantId: "u", tenantName: "Other", default: false },
];

function directory(selection: ContextSelection): ContextDirectory {
  return {
    ...emptyContextDirectory,
    entries,
    names: new Map([["p", "Personal"], ["t", "Team"], ["u", "Other"]]),
    multiContext: true,
    defaultEntry: entries[0] ?? null,
    selection,
    selectedContextId: selection.kind === "one" ? selection.contextId : null,
    personalContextId: "p",
  };
}

const memory = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  content: `memory ${id}`,
  sourceType: "note",
  status: "approved",
  scope: "global",
  projectId: null,
  tags: [],
  createdAt: "2026-01-01T00:00:00Z",
  ...fields,
});
const stats = (total: number) => ({
  total,
  byScope: { global: total, project: 0 },
  byProject: [],
  byStatus: { approved: total, rejected: 1 },
  recallJudge: { runs24h: 0, ratedRuns24h: 0, failedRuns24h: 0, byStatus24h: {}, lastRunAt: null, lastRatedAt: null },
});

type Script = (call: ProgramCall) => ScriptedRun | Promise<ScriptedRun> | undefined;
function memoryProgram(script: Script = () => undefined) {
  fake.answer("project", printed([]));
  fake.on("memory", (call) => {
    const own = script(call);
    if (own) return own;
    switch (call.args[0]) {
      case "queue":
        return printed([]);
      case "list":
        return written([]);
      case "get":
        return written(memory(call.args[1] ?? ""));
      case "stats":
        return printed(stats(1));
      case "conflicts":
        return printed([]);
      default:
        return printed({});
    }
  });
}

function renderView({ selection = { kind: "all" } as ContextSelection, target = null as NavigationTarget | null, multi = true, mode = "visible" as "visible" | "hidden" } = {}) {
  const clearTarget = vi.fn();
  const wrap = (children: ReactNode) => (
    <ContextDirectoryContext.Provider value={multi ? directory(selection) : emptyContextDirectory}>
      <NavigationProvider navigate={vi.fn()} pendingTarget={target} clearTarget={clearTarget} openUpdate={() => {}}>
        {children}
      </NavigationProvider>
    </ContextDirectoryContext.Provider>
  );
  const shown = (m: "visible" | "hidden") => wrap(<Activity mode={m}>{<MemoryView />}</Activity>);
  const { rerender } = render(shown(mode));
  return { clearTarget, show: (m: "visible" | "hidden") => rerender(shown(m)) };
}

const toasts = () => getToasts().map((t) => t.message);
const calls = (op: string) => fake.calls.filter((c) => c.app === "memory" && c.args[0] === op);

test("a notification opens a queued memory for review on its full record, and approving it reloads", async () => {
  let approved = false;
  memoryProgram(({ args }) => {
    if (args[0] === "queue") return printed(approved ? [] : [memory("m1", { status: "pending", outcomeCount: 4 })]);
    if (args[0] === "approve") {
      approved = true;
      return printed({ id: "m1", status: "approved" });
    }
    return undefined;
  });
  const { clearTarget } = renderView({ target: { view: "memory", intent: { kind: "row", id: "m1" } } });
  const detail = await screen.findByRole("region", { name: "Memory detail" });
  expect(clearTarget).toHaveBeenCalled();
  expect(calls("get")).toEqual([]);
  await waitFor(() => expect(within(detail).getByText("Outcome signals").nextSibling?.textContent).toBe("4"));
  expect(within(detail).queryByText("Rate outcome")).toBeNull();
  fireEvent.click(within(detail).getByRole("button", { name: "Approve" }));
  await waitFor(() => expect(toasts()).toContain("Memory approved"));
  expect(calls("approve").at(-1)).toMatchObject({ args: ["approve", "m1"], contextId: "p" });
  expect(await screen.findByText("Nothing awaiting review.")).toBeInTheDocument();
  expect(screen.queryByRole("region", { name: "Memory detail" })).toBeNull();
  expect(calls("queue").length).toBeGreaterThanOrEqual(2);
});

test.each([
  ["not in the queue", []],
  ["queued only as a brief record", [memory("gone", { status: "pending" })]],
])("a navigation to a memory %s says it is no longer awaiting review", async (_, queue) => {
  memoryProgram(({ args }) => (args[0] === "queue" ? printed(queue) : undefined));
  renderView({ target: { view: "memory", intent: { kind: "row", id: "gone" } } });
  expect(await screen.findByText("memory load failed, memory gone is no longer awaiting review")).toBeInTheDocument();
  expect(calls("get")).toEqual([]);
});

test("a queue row opens for review on its full record; with three contexts the queue is read from the personal one, All from each, newest first", async () => {
  memoryProgram(({ args, contextId }) => {
    if (args[0] === "queue")
      return printed([memory("q1", { status: "pending", origin: { contextId: "t", name: "Team" } }), memory("q2", { status: "pending", outcomeCount: 2 })]);
    if (args[0] === "get") return written(memory(args[1] ?? "", { status: "pending", origin: { contextId: "t", name: "Team" }, outcomeCount: 1 }));
    if (args[0] === "list") {
      const at = { p: "2026-01-02T00:00:00Z", t: "2026-01-04T00:00:00Z", u: "2026-01-03T00:00:00Z" }[contextId ?? "p"];
      return written([memory(`from-${contextId}`, { createdAt: at })]);
    }
    return undefined;
  });
  renderView();
  // A full record opens at once for review; a brief one is read first and opens without review actions.
  fireEvent.click(await screen.findByText("memory q2"));
  expect(within(screen.getByRole("region", { name: "Memory detail" })).getByRole("button", { name: "Approve" })).toBeInTheDocument();
  expect(calls("get")).toHaveLength(0);
  fireEvent.click(screen.getByText("memory q1"));
  const detail = await screen.findByRole("region", { name: "Memory detail" });
  expect((await within(detail).findByText("Outcome signals")).nextSibling?.textContent).toBe("1");
  expect(within(detail).queryByRole("button", { name: "Approve" })).toBeNull();
  expect(calls("get").at(-1)).toMatchObject({ args: ["get", "q1"], contextId: "p" });
  expect(calls("queue").map((c) => c.contextId)).toEqual(["p"]);

  fireEvent.click(screen.getByRole("button", { name: "All" }));
  await screen.findByText("memory from-t");
  expect(calls("list").map((c) => c.contextId).sort()).toEqual(["p", "t", "u"]);
  const rows = [...document.querySelectorAll("tr[data-memory-id]")].map((r) => r.getAttribute("data-memory-id"));
  expect(rows).toEqual(["from-t", "from-u", "from-p"]);
  expect(screen.queryByRole("region", { name: "Memory detail" })).toBeNull();
  // A row of the list is fetched from its own context and has no review actions.
  fireEvent.click(screen.getByText("memory from-u"));
  const fetched = await screen.findByRole("region", { name: "Memory detail" });
  expect(calls("get").at(-1)).toMatchObject({ args: ["get", "from-u"], contextId: "u" });
  expect(within(fetched).queryByRole("button", { name: "Approve" })).toBeNull();
  expect(within(fetched).getByText("Rate outcome")).toBeInTheDocument();
});

test("the Rejected pill switches to All with the status filter, and pressed again removes it", async () => {
  memoryProgram();
  renderView({ multi: false });
  const figures = await screen.findByRole("group", { name: "Memory figures" });
  fireEvent.click(within(figures).getByRole("button", { name: /Rejected/ }));
  await waitFor(() => expect(calls("list").at(-1)?.args).toEqual(["list", "--brief", "--limit", "200", "--status", "rejected"]));
  expect(screen.getByRole("button", { name: "All" })).toHaveAttribute("aria-pressed", "true");
  expect(await screen.findByText("No memories match this filter.")).toBeInTheDocument();
  fireEvent.click(within(screen.getByRole("group", { name: "Memory figures" })).getByRole("button", { name: /Rejected/ }));
  await waitFor(() => expect(calls("list").at(-1)?.args).toEqual(["list", "--brief", "--limit", "200"]));
});

test("200 rows with the figures failing offer the next page, read at the shown offset", async () => {
  const page = (from: number) => Array.from({ length: 200 }, (_, i) => memory(`m${from + i}`, { createdAt: `2026-01-01T00:00:00.${String(999 - i).padStart(3, "0")}Z` }));
  let answerPage = () => {};
  const pageRead = new Promise<void>((resolve) => (answerPage = resolve));
  memoryProgram(({ args }) => {
    if (args[0] === "stats") return { code: 2, stderr: "stats down" };
    if (args[0] === "list") return args.includes("--offset") ? pageRead.then(() => written([memory("m0"), memory("extra")])) : written(page(0));
    return undefined;
  });
  renderView({ multi: false });
  fireEvent.click(await screen.findByRole("button", { name: "All" }));
  fireEvent.click(await screen.findByRole("button", { name: "Load 200 more" }));
  // While the page is out the list stays, under the busy button.
  const busy = await screen.findByRole("button", { name: /Loading…/ });
  expect(busy).toBeDisabled();
  expect(screen.getByText("Showing 200")).toBeInTheDocument();
  answerPage();
  expect(await screen.findByText("Showing 201")).toBeInTheDocument();
  expect(calls("list").at(-1)?.args).toEqual(["list", "--brief", "--limit", "200", "--offset", "200"]);
  // The new row is the last of the table, drawn once the keys move to it.
  const table = screen.getByRole("table", { name: "Memories" });
  expect(table).toHaveAttribute("aria-rowcount", "202");
  const first = table.querySelector<HTMLElement>("tbody tr[tabindex='0']")!;
  first.focus();
  await act(async () => {
    fireEvent.keyDown(first, { key: "End" });
  });
  expect(document.activeElement).toHaveTextContent("memory extra");
  expect(screen.queryByRole("group", { name: "Memory figures" })).toBeNull();
});

test("a failed queue read shows the queue error, and a failed conflicts read its toast", async () => {
  memoryProgram(({ args }) => {
    if (args[0] === "queue") return { code: 2, stderr: "db locked" };
    if (args[0] === "conflicts") return printed({ not: "a list" });
    return undefined;
  });
  renderView({ multi: false });
  expect(await screen.findByText("memory queue failed, memory queue failed (exit 2): db locked")).toBeInTheDocument();
  expect(toasts()).toContain("memory conflicts failed: memory conflicts printed an unrecognised report");
});

test("a failed conflicts read toasts once per load, not again each time the view is shown", async () => {
  memoryProgram(({ args }) => (args[0] === "conflicts" ? { code: 2, stderr: "db locked" } : undefined));
  const failureToasts = () => toasts().filter((t) => t === "memory conflicts failed: memory conflicts failed (exit 2): db locked").length;
  const { show } = renderView({ multi: false });
  await waitFor(() => expect(failureToasts()).toBe(1));
  for (let i = 0; i < 3; i++) {
    show("hidden");
    show("visible");
  }
  await waitFor(() => expect(calls("conflicts").length).toBeGreaterThan(1));
  await act(async () => {});
  expect(failureToasts()).toBe(1);
});

test("a failed conflicts read after Refresh keeps the conflicts shown, says so beside them and toasts once", async () => {
  let conflictsFail = false;
  memoryProgram(({ args }) => {
    if (args[0] === "conflicts")
      return conflictsFail
        ? { code: 2, stderr: "conflict store busy" }
        : printed([{ id: "k1", relation: null, tieReason: "pinned", reason: "they disagree", memory: { content: "new one" }, prior: { content: "old one" } }]);
    return undefined;
  });
  renderView({ multi: false });
  const card = await screen.findByRole("region", { name: "Memory conflicts" });
  conflictsFail = true;
  const failed = "memory conflicts failed: memory conflicts failed (exit 2): conflict store busy";
  for (let i = 0; i < 2; i++) {
    const read = calls("conflicts").length;
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await waitFor(() => expect(calls("conflicts").length).toBe(read + 1));
    await waitFor(() => expect(screen.getByTestId("conflicts-failed")).toHaveTextContent(failed));
  }
  expect(card.isConnected).toBe(true);
  expect(within(card).getByText("new one")).toBeInTheDocument();
  expect(toasts().filter((t) => t === failed)).toHaveLength(1);
});

test("resolving a conflict names what was kept and that its message stays open", async () => {
  memoryProgram(({ args }) => {
    if (args[0] === "conflicts") return printed([{ id: "k1", relation: null, tieReason: "pinned", reason: "they disagree", memory: { content: "new one" }, prior: { content: "old one" } }]);
    if (args[0] === "resolve-conflict") return printed({ id: "k1", resolution: "both", messaging: "timed-out", memory: {}, prior: {} });
    return undefined;
  });
  renderView({ multi: false });
  const card = await screen.findByRole("region", { name: "Memory conflicts" });
  expect(within(card).getByText("unclassified")).toBeInTheDocument();
  expect(within(card).getByText("the older memory is pinned")).toBeInTheDocument();
  fireEvent.click(within(card).getByRole("button", { name: "Keep both" }));
  await waitFor(() => expect(toasts()).toContain("Kept both memories; its inbox message stays open, messaging timed out"));
  expect(calls("resolve-conflict")[0]).toMatchObject({ args: ["resolve-conflict", "k1", "--keep", "both"], contextId: undefined });
});

test("a global save from a shared context notes the review queue and says where the memory went", async () => {
  memoryProgram(({ args }) =>
    args[0] === "remember" ? printed({ stored: true, memory: { status: "pending", origin: { contextId: "t", name: "Team" } } }) : undefined,
  );
  renderView({ selection: { kind: "one", contextId: "t" } });
  fireEvent.click(await screen.findByRole("button", { name: "New memory" }));
  expect(screen.getByText("pending in the Personal review queue")).toBeInTheDocument();
  fireEvent.click(screen.getByRole("button", { name: "Save memory" }));
  expect(await screen.findByText("Content is required.")).toBeInTheDocument();
  fireEvent.change(screen.getByPlaceholderText("The insight to remember…"), { target: { value: " Hooks run before CI. " } });
  fireEvent.change(screen.getByPlaceholderText("e.g. hooks, ci"), { target: { value: "hooks, ,ci" } });
  fireEvent.click(screen.getByRole("button", { name: "Save memory" }));
  await waitFor(() => expect(toasts()).toContain("Memory queued for review in personal knowledge (see Review queue)"));
  expect(calls("remember")[0]).toMatchObject({
    args: ["remember", "--content", "Hooks run before CI.", "--source-type", "note", "--scope", "global", "--tags", "hooks,ci"],
    contextId: "t",
  });
  await waitFor(() => expect(screen.queryByRole("button", { name: "Save memory" })).toBeNull());
});

test("a save the program fails toasts its last error line and keeps what was typed", async () => {
  const traceback = 'Traceback (most recent call last):\n  File "/opt/orlim/memory/store.py", line 40, in remember\n    db.commit()\nsqlite3.OperationalError: database or disk is full\n';
  memoryProgram(({ args }) => (args[0] === "remember" ? { code: 1, stderr: traceback } : undefined));
  renderView({ multi: false });
  fireEvent.click(await screen.findByRole("button", { name: "New memory" }));
  fireEvent.change(screen.getByPlaceholderText("The insight to remember…"), { target: { value: "Hooks run before CI." } });
  fireEvent.click(screen.getByRole("button", { name: "Save memory" }));
  await waitFor(() => expect(toasts()).toContain("sqlite3.OperationalError: database or disk is full"));
  expect(toasts().some((t) => t.includes("Traceback"))).toBe(false);
  expect(screen.queryByText(/Traceback/)).toBeNull();
  expect(screen.getByPlaceholderText("The insight to remember…")).toHaveValue("Hooks run before CI.");
});

test("a real rejudge whose program fails is an error toast, and the view does not reload", async () => {
  memoryProgram(({ args }) => (args[0] === "rejudge" ? { code: 1, stderr: "judge crashed" } : undefined));
  renderView({ multi: false });
  await screen.findByText("Nothing awaiting review.");
  const before = calls("queue").length;
  fireEvent.click(screen.getByRole("button", { name: "Re-run judge" }));
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Confirm re-run judge?" }));
  await waitFor(() => expect(toasts()).toContain("judge crashed"));
  expect(calls("rejudge")[0]?.args).toEqual(["rejudge"]);
  expect(calls("queue").length).toBe(before);
});

test("a real rejudge that exits non-zero after leaving memories undisposed says so and reloads", async () => {
  const conflicts = { scanned: 0, superseded: 0, ties: 0, kept: 0, failed: 0, unavailable: 0 };
  const report = { dryRun: false, scanned: 5, approved: 1, rejected: 0, stillPending: 1, failed: 3, conflicts };
  memoryProgram(({ args }) =>
    args[0] === "rejudge" ? printed(report, { code: 2, stderr: "rejudge: 3 memory(ies) left undisposed: judge timed out" }) : undefined,
  );
  renderView({ multi: false });
  await screen.findByText("Nothing awaiting review.");
  const before = calls("queue").length;
  fireEvent.click(screen.getByRole("button", { name: "Re-run judge" }));
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Confirm re-run judge?" }));
  await waitFor(() =>
    expect(toasts()).toContain("Rejudge left 3 of 5 memories undisposed. The judge is probably unavailable; run `foreman up ollama`. First error: judge timed out"),
  );
  await waitFor(() => expect(calls("queue").length).toBeGreaterThan(before));
});

test("searching reads the global store, hides the conflicts and opens a hit fetched from its store", async () => {
  memoryProgram(({ args }) => {
    if (args[0] === "recall") return written([{ ...memory("h1"), score: 0.4 }, { ...memory("h2"), score: 0.9 }]);
    if (args[0] === "conflicts") return printed([{ id: "k1", relation: "contradicts", reason: "r", memory: { content: "a" }, prior: { content: "b" } }]);
    return undefined;
  });
  renderView({ selection: { kind: "one", contextId: "t" } });
  await screen.findByRole("region", { name: "Memory conflicts" });
  fireEvent.change(screen.getByRole("searchbox", { name: "Search memories" }), { target: { value: "  pull requests " } });
  expect(await screen.findByText("memory h2")).toBeInTheDocument();
  expect(calls("recall")).toEqual([expect.objectContaining({ args: ["recall", "--query", "pull requests"], contextId: "t" })]);
  expect(screen.queryByRole("region", { name: "Memory conflicts" })).toBeNull();
  fireEvent.click(screen.getByText("memory h1"));
  await screen.findByRole("region", { name: "Memory detail" });
  expect(calls("get").at(-1)).toMatchObject({ args: ["get", "h1"], contextId: "p" });
});

test("a failed refresh keeps the rows and the open detail and says the refresh failed; a failed first read offers a retry", async () => {
  let broken = false;
  memoryProgram(({ args }) => {
    if (args[0] === "queue") return broken ? { code: 2, stderr: "db locked" } : printed([memory("m1", { status: "pending", outcomeCount: 1 })]);
    return undefined;
  });
  renderView({ multi: false });
  fireEvent.click(await screen.findByText("memory m1"));
  expect(await screen.findByRole("region", { name: "Memory detail" })).toBeInTheDocument();
  broken = true;
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByText("memory queue refresh failed, showing the last good read: memory queue failed (exit 2): db locked")).toBeInTheDocument();
  expect(document.querySelector('tr[data-memory-id="m1"]')).not.toBeNull();
  expect(screen.getByRole("region", { name: "Memory detail" })).toBeInTheDocument();
  // A new read (All) that fails first shows the view's failure line with a retry.
  memoryProgram(({ args }) => (args[0] === "list" ? { code: 2, stderr: "db locked" } : undefined));
  fireEvent.click(screen.getByRole("button", { name: "All" }));
  expect(await screen.findByText(/^memory list failed, .*db locked/)).toBeInTheDocument();
  memoryProgram(({ args }) => (args[0] === "list" ? written([memory("m2")]) : undefined));
  fireEvent.click(screen.getByRole("button", { name: "Retry" }));
  expect(await screen.findByText("memory m2")).toBeInTheDocument();
});
