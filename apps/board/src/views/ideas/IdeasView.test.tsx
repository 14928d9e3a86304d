import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Activity } from "react";
import { installFakeEventSource } from "../../daemons/testing/fake-event-source";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import { ContextDirectoryContext, emptyContextDirectory } from "../../contexts/ContextDirectoryProvider";
import { maxArgumentLength } from "../../services/argument-limit";
import type { Idea } from "../../services/ideas/records";
import { installFakeRunner, printed, written, type FakeCliRunner, type ProgramCall, type ScriptedRun } from "../../services/testing/fake-runner";
import { getToasts } from "../../ui/toast-store";
import { NavigationProvider } from "../navigation";
import { IdeasView } from "./IdeasView";
import { makeIdea } from "./test-ideas";
import { afterConfirmPause } from "../../ui/testing/confirm";

vi.setConfig({ testTimeout: 20_000 });

const board = { id: "b0000000-0000-4000-8000-000000000001", name: "Board", slug: "board", root: "/src/board", codeIndexable: true };
const brief = { name: "idea-task", entry: "a", parallelism: "serial", version: 1, steps: [], inputJsonSchema: { properties: { brief: {}, ideaIds: {}, workingDir: {} }, required: ["brief"] } };

let fake: FakeCliRunner;
let restore: () => void;
let ideas: Idea[];
let ideasAnswer: (call: ProgramCall) => ScriptedRun | undefined;

beforeEach(() => {
  vi.stubGlobal("fetch", vi.fn(async () => jsonResponse(404, { error: "no" })));
  // After the fetch above, which answers every other request.
  installFakeEventSource();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  ({ fake, restore } = installFakeRunner());
  ideas = [
    makeIdea({ prompt: "Cache the context list", impact: 0.8 }),
    makeIdea({ prompt: "Quarantine the flaky test", kind: "process", scope: "project", projectId: board.id, pinned: true }),
  ];
  ideasAnswer = () => undefined;
  fake.on("ideas", (call) => ideasAnswer(call) ?? (call.args[0] === "list" ? written(ideas) : printed({ id: "new" })));
  fake.on("sequence", ({ args }) => {
    if (args[0] === "runs") return written([]);
    if (args[0] === "list") return printed([brief]);
    if (args[0] === "run") return printed({ id: "run-1", warnings: [] });
    return { code: 2 };
  });
  fake.on("project", () => printed([board]));
  fake.on("worker", () => ({ code: 2 }));
  fake.on("foreman", () => ({ code: 2 }));
});
afterEach(() => {
  restore();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const navigate = vi.fn();
const view = (directory = emptyContextDirectory) =>
  render(
    <ContextDirectoryContext.Provider value={directory}>
      <NavigationProvider navigate={navigate} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
        <IdeasView />
      </NavigationProvider>
    </ContextDirectoryContext.Provider>,
  );

const rows = () => screen.queryAllByTestId("idea-row");
const lastToast = () => getToasts().at(-1);
const callsOf = (app: string, first: string) => fake.calls.filter((c) => c.app === app && c.args[0] === first);
const select = (prompt: string) => fireEvent.click(screen.getByLabelText(`Select: ${prompt}`));

test("the backlog is listed, ranked by impact per effort, with the open status asked of the program", async () => {
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  expect(rows()[0]).toHaveTextContent("Cache the context list");
  expect(callsOf("ideas", "list")[0]?.args).toEqual(["list", "--status", "open"]);
});

test("the list is drawn in the chosen sort, also when the sort changes while a read is out", async () => {
  ideas = [
    makeIdea({ prompt: "Older, high impact", impact: 0.9, createdAt: "2026-01-01T00:00:00Z" }),
    makeIdea({ prompt: "Newer, low impact", impact: 0.1, createdAt: "2026-02-01T00:00:00Z" }),
  ];
  const order = () => rows().map((r) => (r.textContent?.includes("Older") ? "older" : "newer"));
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  expect(order()).toEqual(["older", "newer"]);
  const sortBox = screen.getByLabelText("Sort");
  fireEvent.change(sortBox, { target: { value: "newest" } });
  expect(order()).toEqual(["newer", "older"]);

  let release: () => void = () => {};
  const held = new Promise<void>((resolve) => (release = resolve));
  fake.on("ideas", async (call) => {
    if (call.args[0] !== "list") return printed({ id: "new" });
    await held;
    return written([...ideas]);
  });
  const asked = callsOf("ideas", "list").length;
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  await waitFor(() => expect(callsOf("ideas", "list").length).toBe(asked + 1));
  fireEvent.change(sortBox, { target: { value: "quadrant" } });
  expect(order()).toEqual(["older", "newer"]);
  ideas = [...ideas, makeIdea({ prompt: "Newest, middle impact", impact: 0.5, createdAt: "2026-03-01T00:00:00Z" })];
  release();
  await waitFor(() => expect(rows()).toHaveLength(3));
  expect(rows().map((r) => r.textContent?.match(/Older|Newest|Newer/)?.[0])).toEqual(["Older", "Newest", "Newer"]);
});

test("each refresh reads the ideas once and the runs through one pair of lists, however many runs there are", async () => {
  const active = Array.from({ length: 25 }, (_, n) => ({ id: `r${n}`, sequenceName: "code-task", status: "running", currentStep: "plan", input: {}, steps: [] }));
  fake.on("sequence", ({ args }) => (args[0] === "runs" ? written(args.includes("ideas-verify") ? [] : active) : { code: 2 }));
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  fake.calls.length = 0;
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  await waitFor(() => expect(callsOf("ideas", "list")).toHaveLength(1));
  await act(async () => {});
  expect(fake.calls.filter((c) => c.app === "sequence").map((c) => c.args[0])).toEqual(["runs", "runs"]);
});

test("a first read that fails says so; a failed refresh keeps the list and says it is stale", async () => {
  ideasAnswer = ({ args }) => (args[0] === "list" ? { code: 2, stderr: "database locked" } : undefined);
  view();
  expect(await screen.findByText("ideas list failed, database locked")).toBeInTheDocument();
  ideasAnswer = () => undefined;
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  await waitFor(() => expect(rows()).toHaveLength(2));
  ideasAnswer = ({ args }) => (args[0] === "list" ? { code: 2, stderr: "gone away" } : undefined);
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByText(/ideas list failed, gone away/)).toHaveTextContent("(showing the last good list)");
  expect(rows()).toHaveLength(2);
});

test("a refresh whose report nests an entry 100,000 levels deep is refused and keeps the last good list", async () => {
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  const deep = `${"[".repeat(100_000)}${"]".repeat(100_000)}`;
  const text = `[${ideas.map((i) => JSON.stringify(i)).join(",")},{"id":"deep","prompt":${deep}}]`;
  ideasAnswer = ({ args }) => (args[0] === "list" ? { out: text } : undefined);
  fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
  expect(await screen.findByText(/ideas list failed, .*nested deeper than 128 levels/)).toHaveTextContent("(showing the last good list)");
  expect(rows()).toHaveLength(2);
  expect(screen.queryByText(/Maximum call stack/)).toBeNull();
});

test("ideas under way show as processing or verifying", async () => {
  const [a, b] = ideas;
  fake.on("sequence", ({ args }) => {
    if (args[0] !== "runs") return { code: 2 };
    if (args.includes("ideas-verify")) return written([]);
    return written([
      { id: "p", sequenceName: "code-task", status: "running", currentStep: "premise_check", input: { ideaIds: [a!.id] }, steps: [] },
      { id: "v", sequenceName: "ideas-verify", status: "running", currentStep: "x", input: { ideaIds: [b!.id] }, steps: [] },
    ]);
  });
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  expect(await within(rows()[0]!).findByText("Processing")).toBeInTheDocument();
  expect(within(rows()[1]!).getByText("Verifying")).toBeInTheDocument();
  expect(screen.getByTestId("verification-strip")).toHaveTextContent("Verifying 1 idea(s) in 1 run(s)");
});

test("with pinned only on, unpinning a selected idea drops it from the selection", async () => {
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  fireEvent.click(screen.getByRole("button", { name: "Pinned only" }));
  await waitFor(() => expect(callsOf("ideas", "list").at(-1)?.args).toContain("--pinned"));
  select("Quarantine the flaky test");
  expect(screen.getByRole("button", { name: "Clear 1 selected" })).toBeInTheDocument();
  ideas = ideas.filter((i) => !i.pinned);
  fireEvent.click(screen.getByRole("button", { name: "Unpin 1" }));
  await waitFor(() => expect(rows()).toHaveLength(1));
  expect(screen.queryByRole("button", { name: /Clear \d selected/ })).toBeNull();
  expect(lastToast()?.message).toBe("Unpinned 1 idea(s).");
});

test("Enter on a row's check box opens that idea alone, and Escape lets the selection go", async () => {
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  select("Cache the context list");
  const box = screen.getByLabelText("Select: Quarantine the flaky test");
  box.focus();
  fireEvent.keyDown(box, { key: "Enter" });
  expect(screen.getByRole("button", { name: "Clear 1 selected" })).toBeInTheDocument();
  expect(box).toBeChecked();
  fireEvent.keyDown(box, { key: "Escape" });
  expect(screen.queryByRole("button", { name: /Clear \d selected/ })).toBeNull();
});

test("the verify dialog sweeps the selected open idea with the typed cap, held to 1–100", async () => {
  ideas.push(makeIdea({ prompt: "Closed one", status: "dismissed" }));
  ideasAnswer = ({ args }) =>
    args[0] === "verify-sweep"
      ? printed({ dryRun: false, requested: 1, targets: 1, maxRuns: 4, maxIdeas: 100, firstError: null, started: [{ ideas: 1, runId: "r" }], skipped: [], dropped: [] })
      : undefined;
  view();
  await waitFor(() => expect(rows()).toHaveLength(3));
  select("Cache the context list");
  select("Closed one");
  fireEvent.click(screen.getByRole("button", { name: "Verify" }));
  const dialog = screen.getByRole("dialog", { name: "Verify ideas against the code" });
  expect(dialog).toHaveTextContent("1 open idea(s) eligible; 1 will be swept across 1 scope(s).");
  expect(dialog).toHaveTextContent("1 selected row(s) are not open, so the sweep cannot touch them.");
  fireEvent.change(within(dialog).getByLabelText("Ideas to sweep"), { target: { value: "250" } });
  fireEvent.click(within(dialog).getByRole("button", { name: "Start sweep" }));
  await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  expect(callsOf("ideas", "verify-sweep")[0]?.args).toEqual(["verify-sweep", "--ids", ideas[0]!.id, "--max-ideas", "100"]);
  expect(lastToast()).toMatchObject({ kind: "success", message: "Started 1 verification run(s) over 1 idea(s)." });
});

test("a real triage pass refreshes even when its outcome is an error; a preview and a failed call do not", async () => {
  const report = {
    dryRun: false, llmAvailable: true, scanned: 3, partitions: 1, clusters: 1, distinct: 3, unavailable: 0, flagged: 0, impactsFilled: 0,
    impactsAsked: 0, triagedStamped: 0, threshold: 1, merges: { proposed: 2, applied: 1, skipped: 0, failed: 1 },
    axes: { impact: { unavailable: 0, dropped: 0, firstError: null }, effort: { unavailable: 0, dropped: 0, firstError: null } }, proposedMerges: [], flags: [],
  };
  let answer: ScriptedRun = printed({ ...report, dryRun: true });
  ideasAnswer = ({ args }) => (args[0] === "triage" ? answer : undefined);
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  const lists = () => callsOf("ideas", "list").length;
  const before = lists();
  fireEvent.click(screen.getByRole("button", { name: "Preview" }));
  await waitFor(() => expect(callsOf("ideas", "triage")).toHaveLength(1));
  answer = { code: 2, stdout: "", stderr: "boom" };
  fireEvent.click(screen.getByRole("button", { name: "Triage" }));
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Run triage?" }));
  await waitFor(() => expect(callsOf("ideas", "triage")).toHaveLength(2));
  await act(async () => {});
  expect(lists()).toBe(before);
  answer = printed(report);
  fireEvent.click(screen.getByRole("button", { name: "Triage" }));
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Run triage?" }));
  await waitFor(() => expect(lists()).toBe(before + 1));
  expect(lastToast()).toMatchObject({ kind: "error", message: "Triage failed to apply 1 of 2 merges." });
});

test("switching to subsystems clears the selection and reads the report once until Refresh", async () => {
  ideasAnswer = ({ args }) =>
    args[0] === "subsystems"
      ? written({ generatedAt: "t", total: 1, churn: { rootsResolved: 1, rootsFailed: 0, firstError: null }, subsystems: [{ owner: "apps/board", total: 1, byDrift: { unattributed: 0, unchecked: 0, deleted: 0, moved: 0, standing: 1 }, ideaIds: [ideas[0]!.id] }], ideas: [{ ...ideas[0], owner: "apps/board", driftState: "standing" }] })
      : undefined;
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  select("Cache the context list");
  fireEvent.click(screen.getByRole("button", { name: "Subsystem" }));
  expect(screen.queryByRole("button", { name: /Clear \d selected/ })).toBeNull();
  fireEvent.click(await screen.findByText("apps/board", { selector: "td *" }));
  expect(await screen.findByTestId("group-idea")).toHaveTextContent("Cache the context list");
  fireEvent.click(screen.getByRole("button", { name: "List" }));
  fireEvent.click(screen.getByRole("button", { name: "Subsystem" }));
  await screen.findByText("apps/board", { selector: "td *" });
  expect(callsOf("ideas", "subsystems")).toHaveLength(1);
  fireEvent.click(screen.getByTitle("Re-read the subsystems"));
  await waitFor(() => expect(callsOf("ideas", "subsystems")).toHaveLength(2));
  expect(callsOf("ideas", "subsystems")[0]?.args).toEqual(["subsystems", "--status", "open"]);
});

test("the grouping Refresh is disabled while its read is out, so presses meanwhile read nothing more", async () => {
  const held: (() => void)[] = [];
  const report = () =>
    written({ generatedAt: "t", total: 1, churn: { rootsResolved: 1, rootsFailed: 0, firstError: null }, subsystems: [{ owner: "apps/board", total: 1, byDrift: { unattributed: 0, unchecked: 0, deleted: 0, moved: 0, standing: 1 }, ideaIds: [ideas[0]!.id] }], ideas: [{ ...ideas[0], owner: "apps/board", driftState: "standing" }] });
  ideasAnswer = ({ args }) => (args[0] === "subsystems" ? (new Promise<void>((r) => held.push(r)).then(report) as unknown as ScriptedRun) : undefined);
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  fireEvent.click(screen.getByRole("button", { name: "Subsystem" }));
  await waitFor(() => expect(held).toHaveLength(1));
  act(() => held.shift()!());
  await screen.findByText("apps/board", { selector: "td *" });
  const refresh = screen.getByTitle("Re-read the subsystems");
  fireEvent.click(refresh);
  await waitFor(() => expect(refresh).toBeDisabled());
  fireEvent.click(refresh);
  fireEvent.click(refresh);
  expect(callsOf("ideas", "subsystems")).toHaveLength(2);
  act(() => held.shift()!());
  await waitFor(() => expect(refresh).toBeEnabled());
  expect(callsOf("ideas", "subsystems")).toHaveLength(2);
});

test("in Subsystem mode a hand-edited brief survives the view hidden and shown again, and a failed Refresh keeps the report", async () => {
  let failing = false;
  ideasAnswer = ({ args }) =>
    args[0] !== "subsystems"
      ? undefined
      : failing
        ? { code: 2, stderr: "tree walk failed" }
        : written({ generatedAt: "t", total: 1, churn: { rootsResolved: 1, rootsFailed: 0, firstError: null }, subsystems: [{ owner: "apps/board", total: 1, byDrift: { unattributed: 0, unchecked: 0, deleted: 0, moved: 0, standing: 1 }, ideaIds: [ideas[0]!.id] }], ideas: [{ ...ideas[0], owner: "apps/board", driftState: "standing" }] });
  const tree = (mode: "visible" | "hidden") => (
    <ContextDirectoryContext.Provider value={emptyContextDirectory}>
      <NavigationProvider navigate={navigate} pendingTarget={null} clearTarget={() => {}} openUpdate={() => {}}>
        <Activity mode={mode}>
          <IdeasView />
        </Activity>
      </NavigationProvider>
    </ContextDirectoryContext.Provider>
  );
  const { rerender } = render(tree("visible"));
  await waitFor(() => expect(rows()).toHaveLength(2));
  fireEvent.click(screen.getByRole("button", { name: "Subsystem" }));
  fireEvent.click(await screen.findByText("apps/board", { selector: "td *" }));
  await screen.findByTestId("group-idea");
  select("Cache the context list");
  const brief = await screen.findByRole("textbox", { name: "Prompt" });
  fireEvent.change(brief, { target: { value: "My own brief, half written" } });
  rerender(tree("hidden"));
  await act(async () => {});
  rerender(tree("visible"));
  await act(() => new Promise((r) => setTimeout(r, 50)));
  expect(brief.isConnected).toBe(true);
  expect(brief).toHaveValue("My own brief, half written");
  expect(callsOf("ideas", "subsystems")).toHaveLength(1);
  failing = true;
  fireEvent.click(screen.getByTitle("Re-read the subsystems"));
  expect(await screen.findByText("tree walk failed", { exact: false })).toBeInTheDocument();
  expect(screen.getByText("apps/board", { selector: "td *" })).toBeInTheDocument();
  expect(brief.isConnected).toBe(true);
  expect(brief).toHaveValue("My own brief, half written");
});

test("a new project idea is filed in the chosen context and listed after the refresh", async () => {
  const team = "c0000000-0000-4000-8000-000000000002";
  ideasAnswer = ({ args }) => {
    if (args[0] !== "add") return undefined;
    ideas.push(makeIdea({ prompt: "Page the rate limits", scope: "project", projectId: board.id }));
    return printed({ id: "new" });
  };
  view({ ...emptyContextDirectory, selectedContextId: team, selection: { kind: "one", contextId: team } });
  await waitFor(() => expect(rows()).toHaveLength(2));
  expect(callsOf("ideas", "list")[0]?.args).toEqual(["list", "--status", "open", "--context", team]);
  fireEvent.click(screen.getByRole("button", { name: "New idea" }));
  fireEvent.click(screen.getByRole("button", { name: "Create idea" }));
  expect(await screen.findByText("Prompt is required.")).toBeInTheDocument();
  const form = within(screen.getByRole("button", { name: "Create idea" }).closest("section")!);
  fireEvent.change(form.getByPlaceholderText("Enter the idea…"), { target: { value: "Page the rate limits" } });
  fireEvent.change(form.getByLabelText("Scope"), { target: { value: "project" } });
  fireEvent.change(await form.findByLabelText("Project"), { target: { value: board.id } });
  fireEvent.change(form.getByPlaceholderText("apps/board/src/lib/ideas.ts"), { target: { value: "./a.ts\na.ts" } });
  fireEvent.click(screen.getByRole("button", { name: "Create idea" }));
  await waitFor(() => expect(rows()).toHaveLength(3));
  const add = callsOf("ideas", "add")[0];
  expect(add?.args).toEqual(["add", "--prompt", "Page the rate limits", "--kind", "feature", "--files", "a.ts", "--scope", "project", "--project", board.id]);
  expect(add?.contextId).toBe(team);
});

test("dismissing an idea that is already gone says so and keeps the selection", async () => {
  const [a, b] = ideas;
  ideasAnswer = ({ args }) => (args[0] === "dismiss" && args[1] === b!.id ? { code: 67, stderr: "idea not found" } : undefined);
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  select(a!.prompt);
  select(b!.prompt);
  fireEvent.click(screen.getByRole("button", { name: "Mark dismissed" }));
  await afterConfirmPause();
  fireEvent.click(screen.getByRole("button", { name: "Dismiss 2 ideas?" }));
  await waitFor(() => expect(callsOf("ideas", "dismiss")).toHaveLength(2));
  await waitFor(() => expect(lastToast()?.message).toBe(`Dismissed 1/2; 1 failed. This idea no longer exists: ${b!.id.slice(0, 8)}.`));
  expect(screen.getByRole("button", { name: "Clear 2 selected" })).toBeInTheDocument();
});

test("dispatch sends the brief to the offered sequence; a brief over the argument limit is refused before anything runs", async () => {
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  select("Cache the context list");
  const composer = screen.getByTestId("idea-composer");
  fireEvent.change(within(composer).getByLabelText("Directory"), { target: { value: "/src/board/" } });
  expect(await within(composer).findByText("Dispatch runs idea-task in /src/board/. The run carries project Board.")).toBeInTheDocument();
  fireEvent.change(within(composer).getByLabelText("Prompt"), { target: { value: "x".repeat(maxArgumentLength + 1) } });
  fireEvent.click(within(composer).getByRole("button", { name: "Dispatch" }));
  await waitFor(() => expect(lastToast()?.message).toBe(`Dispatch refused: The brief is ${maxArgumentLength + 1} characters long; the limit is ${maxArgumentLength}.`));
  expect(callsOf("sequence", "run")).toHaveLength(0);
  fireEvent.click(within(composer).getByRole("button", { name: "Regenerate" }));
  fireEvent.click(within(composer).getByRole("button", { name: "Dispatch" }));
  await waitFor(() => expect(navigate).toHaveBeenCalledWith("sequence", { kind: "row", id: "run-1" }));
  const args = callsOf("sequence", "run")[0]?.args ?? [];
  expect(args.slice(0, 2)).toEqual(["run", "idea-task"]);
  expect(JSON.parse(args[3]!)).toEqual({ ideaIds: [ideas[0]!.id], brief: expect.stringContaining("## 1. Cache the context list"), workingDir: "/src/board/" });
  expect(args.slice(4)).toEqual(["--project", board.id, "--title", "Cache the context list"]);
});

test("an open idea turns to the old colour once it passes 30 days, while the view stays open", async () => {
  vi.useFakeTimers({ toFake: ["Date", "setInterval", "clearInterval"] });
  vi.setSystemTime(new Date("2026-02-01T00:00:00Z"));
  ideas = [makeIdea({ prompt: "Aging idea", createdAt: "2026-01-02T00:01:00Z" })];
  view();
  await waitFor(() => expect(rows()).toHaveLength(1));
  const aged = () => rows()[0]!.querySelectorAll("span.text-yellow").length;
  expect(aged()).toBe(0);
  act(() => vi.advanceTimersByTime(2 * 60_000));
  expect(aged()).toBe(1);
});

describe("what the operator chose in the composer", () => {
  test("an edited brief stays when a Sort change re-orders the same selection", async () => {
    ideas = [
      makeIdea({ prompt: "Older, high impact", impact: 0.9, createdAt: "2026-01-01T00:00:00Z" }),
      makeIdea({ prompt: "Newer, low impact", impact: 0.1, createdAt: "2026-02-01T00:00:00Z" }),
    ];
    view();
    await waitFor(() => expect(rows()).toHaveLength(2));
    select("Older, high impact");
    select("Newer, low impact");
    const prompt = within(screen.getByTestId("idea-composer")).getByLabelText("Prompt");
    expect((prompt as HTMLTextAreaElement).value).toContain("## 2. Newer, low impact");
    fireEvent.change(prompt, { target: { value: "Both, my way" } });
    fireEvent.change(screen.getByLabelText("Sort"), { target: { value: "newest" } });
    expect(rows()[0]).toHaveTextContent("Newer, low impact");
    expect(within(screen.getByTestId("idea-composer")).getByLabelText("Prompt")).toHaveValue("Both, my way");
  });

  test("an emptied selection keeps the typed directory for the next one", async () => {
    view();
    await waitFor(() => expect(rows()).toHaveLength(2));
    select("Cache the context list");
    const composer = () => screen.getByTestId("idea-composer");
    fireEvent.change(within(composer()).getByLabelText("Directory"), { target: { value: "/src/elsewhere" } });
    fireEvent.click(screen.getByRole("button", { name: "Clear 1 selected" }));
    expect(screen.getByText("Select one or more ideas to compose a prompt.")).toBeInTheDocument();
    select("Cache the context list");
    expect(within(composer()).getByLabelText("Directory")).toHaveValue("/src/elsewhere");
  });
});

test.each([
  ["List", "Subsystem"],
  ["Subsystem", "Category"],
  ["Category", "List"],
])("switching the grouping from %s to %s keeps the focus on the pressed button", async (from, to) => {
  view();
  await waitFor(() => expect(rows()).toHaveLength(2));
  if (from !== "List") fireEvent.click(screen.getByRole("button", { name: from }));
  const button = screen.getByRole("button", { name: to });
  button.focus();
  fireEvent.click(button);
  await waitFor(() => expect(screen.getByRole("button", { name: to })).toHaveAttribute("aria-pressed", "true"));
  expect(document.activeElement).toBe(screen.getByRole("button", { name: to }));
});
