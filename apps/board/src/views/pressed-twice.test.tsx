// Every action of every view pressed twice, by Enter, during its answer, after
// its success and through a reload: one run per intended action.
import { fireEvent, screen, within } from "@testing-library/react";
import { printed } from "../services/testing/fake-runner";
import { actionFailure, pressedTwiceTable, type ActionRow } from "./testing/pressed-twice";
import type { ReadsWorld } from "./testing/view-reads";
import { jsonResponse } from "../daemons/testing/fake-fetch";
import { deputyInstance } from "./deputy/testing/instance";
import { EditorView } from "@codemirror/view";
import { act } from "@testing-library/react";
import {
  authoringChat,
  authoringJobId,
  authorDiscarding,
  authorWithAgent,
  deputyNone,
  deputyPaused,
  devTools,
  usageShown,
  gatePanel,
  ideasActing,
  libraryActing,
  projectsActing,
  memoryReview,
  notificationBell,
  parkedPanel,
  provisionSetup,
  wslInstallDistro,
  sequenceDetail,
  sequenceLaunch,
  schedulerPaused,
  specEditor,
  workerMessage,
} from "./testing/action-worlds";
import { codeIndex, deputy, dispatchRunning, foreman, memory, messaging, scheduleRecord, schedulerList, sequenceDesign, settings } from "./testing/view-worlds";
import { actionGate } from "./testing/pressed-twice";

vi.setConfig({ testTimeout: 30_000 });

// A job's terminal opens through the row's gate.
vi.mock("../services/terminals", async (original) => ({
  ...(await original<typeof import("../services/terminals")>()),
  openJobTerminal: () => actionGate().pass(() => ({ code: 0, stdout: "", stderr: "" }), () => ({ code: 1, stdout: "", stderr: actionFailure })),
}));

const button = (name: string | RegExp, within_?: () => HTMLElement) => () =>
  within_ ? within(within_()).getByRole("button", { name }) : screen.getByRole("button", { name });
const clickText = (text: string) => async (world: ReadsWorld) => {
  fireEvent.click(screen.getAllByText(text)[0]!);
  await world.settle();
};
const first = (args: string[]) => args[0];

const scheduleDetail = () => screen.getByLabelText("Schedule detail");
const scheduleName = () => screen.getByPlaceholderText("nightly review");
const scheduler: Pick<ActionRow, "view" | "world" | "open"> = { view: "Scheduler", world: schedulerList, open: clickText("nightly notes") };

const messageDetail = () => screen.getByTestId("message-detail");
const messagingRow: Pick<ActionRow, "view" | "world" | "open"> = { view: "Messaging", world: messaging, open: clickText("Approve the release?") };

/** Types into the YAML editor as the operator would: one change through the editor view. */
const typeInEditor = (text: string) => async (world: ReadsWorld) => {
  const editor = document.querySelector(".cm-editor");
  const view = editor instanceof HTMLElement ? EditorView.findFromDOM(editor) : null;
  if (view === null) throw new Error("no editor");
  act(() => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } }));
  await world.settle();
};
const ideasRow: Pick<ActionRow, "view" | "world"> = { view: "Ideas", world: ideasActing };
const ideaRow = (prompt: string) => screen.getAllByTestId("idea-row").find((r) => r.textContent?.includes(prompt))!;
const selectIdea = (prompt: string) => async (world: ReadsWorld) => {
  fireEvent.click(screen.getByRole("checkbox", { name: `Select: ${prompt}` }));
  await world.settle();
};
const documentPanel = () => screen.getByRole("region", { name: "Library document" });
const foremanRow: Pick<ActionRow, "view" | "world"> = { view: "Foreman", world: foreman };
const memoryRow: Pick<ActionRow, "view" | "world"> = { view: "Memory", world: memory };
const memoryPanel = () => screen.getByLabelText("Memory detail");
const runPanel = () => screen.getByLabelText("Run detail");
const runDetail = (status: string): Pick<ActionRow, "view" | "world"> => ({ view: "Sequence", world: sequenceDetail(status) });

const shown = (text: string) => screen.queryAllByText(text).length > 0;
const typeInto = (field_: string | RegExp | (() => HTMLElement), value: string) => async (world: ReadsWorld) => {
  const field = typeof field_ === "function" ? field_() : screen.getByLabelText(field_);
  field.focus();
  fireEvent.change(field, { target: { value } });
  await world.settle();
};
const hasPair = (args: string[], flag: string, value: string) => args.some((a, i) => a === flag && args[i + 1] === value);

const rows: ActionRow[] = [
  // ---- Scheduler ----
  {
    ...scheduler,
    action: "Pause",
    control: button("Pause", scheduleDetail),
    runs: { app: "scheduler", args: (a) => first(a) === "pause" },
    answer: () => printed({ ...scheduleRecord("nightly notes"), status: "paused" }),
    reloads: true,
  },
  {
    ...scheduler,
    action: "Run now",
    control: button("Run now", scheduleDetail),
    runs: { app: "scheduler", args: (a) => first(a) === "fire" },
    reloads: true,
  },
  {
    ...scheduler,
    action: "Delete",
    confirm: true,
    control: () => within(scheduleDetail()).getByRole("button", { name: /delete/i }),
    runs: { app: "scheduler", args: (a) => first(a) === "delete" },
    answer: () => printed({ id: "5c000000-0000-4000-8000-000000000004", deleted: true }),
    reloads: true,
    closes: true,
  },
  {
    view: "Scheduler",
    world: schedulerList,
    action: "Create schedule, Enter in the name",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "New schedule" }));
      await world.settle();
      await typeInto(/^Prompt/, "Draft the notes.")(world);
      await typeInto(scheduleName, "notes")(world);
    },
    control: button("Create schedule"),
    enterOn: scheduleName,
    runs: { app: "scheduler", args: (a) => first(a) === "schedule" },
    sent: (call) => hasPair(call.args, "--name", "notes"),
    reloads: true,
    closes: true,
  },
  {
    ...scheduler,
    action: "Save an edited schedule, Enter in the name",
    open: async (world) => {
      await clickText("nightly notes")(world);
      fireEvent.click(screen.getByRole("button", { name: "Edit" }));
      await world.settle();
      await typeInto(scheduleName, "renamed notes")(world);
    },
    control: button("Save changes"),
    enterOn: scheduleName,
    runs: { app: "scheduler", args: (a) => first(a) === "update" },
    sent: (call) => call.args.includes("renamed notes"),
    reloads: true,
    closes: true,
  },
  // ---- Messaging ----
  {
    ...messagingRow,
    action: "Acknowledge",
    control: button(/^Acknowledg/, messageDetail),
    runs: { app: "messaging", args: (a) => first(a) === "ack" },
    reloads: true,
  },
  {
    ...messagingRow,
    action: "Expire",
    control: button("Expire", messageDetail),
    runs: { app: "messaging", args: (a) => first(a) === "expire" },
    reloads: true,
  },
  // ---- Deputy ----
  {
    view: "Deputy",
    world: deputy,
    action: "Pause",
    control: button("Pause"),
    runs: { app: "deputy", args: (a) => first(a) === "pause" },
    answer: () => printed(deputyInstance({ state: "paused" })),
    reloads: true,
  },
  // ---- Code Index ----
  {
    view: "Code Index",
    world: codeIndex,
    action: "Reindex a row",
    control: () => screen.getAllByRole("button", { name: "Reindex" })[0]!,
    runs: { app: "code-index", args: (a) => first(a) === "reindex" },
    answer: () => printed({ indexed: 3, skipped: 0, removed: 0, durationMs: 10 }),
    reloads: true,
  },
  {
    view: "Deputy",
    world: deputy,
    action: "Edit goal and charter, Enter in a charter field",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "Edit goal and charter" }));
      await world.settle();
      await typeInto("Spend ceiling", "25")(world);
    },
    control: button("Save changes"),
    enterOn: () => screen.getByLabelText("Spend ceiling"),
    runs: { app: "deputy", args: (a) => first(a) === "edit" },
    answer: () => printed(deputyInstance()),
    sent: (call) => hasPair(call.args, "--spend-ceiling-usd", "25"),
    reloads: true,
    closes: true,
  },
  {
    view: "Deputy",
    world: deputyNone,
    action: "Start Deputy, Enter in a charter field",
    open: async (world) => {
      await typeInto("Goal", "Ship it")(world);
      await typeInto("Spend ceiling", "25")(world);
    },
    control: button("Start Deputy"),
    enterOn: () => screen.getByLabelText("Spend ceiling"),
    runs: { app: "deputy", args: (a) => first(a) === "start" },
    sent: (call) => hasPair(call.args, "--spend-ceiling-usd", "25"),
    reloads: true,
  },
  // ---- Dispatch ----
  {
    view: "Dispatch",
    world: dispatchRunning,
    action: "Cancel job",
    open: async (world) => {
      await dispatchRunning.typed!(world);
      await world.settle();
    },
    confirm: true,
    control: () => within(screen.getByLabelText("Job detail")).getByRole("button", { name: /cancel job/i }),
    runs: { fetch: (url, method) => method === "POST" && url.includes("/cancel") },
    fetchAnswer: () => jsonResponse(200, { id: "d1000000-0000-4000-8000-000000000001", status: "cancelled" }),
    reloads: true,
  },
  // ---- Memory ----
  {
    view: "Memory",
    world: memoryReview,
    action: "Preview the judge",
    control: button("Preview"),
    runs: { app: "memory", args: (a) => first(a) === "rejudge" },
    answer: () => printed({ dryRun: true, scanned: 1, approved: 0, rejected: 0, stillPending: 1, failed: 0, conflicts: { scanned: 0, superseded: 0, ties: 0, kept: 0, failed: 0, unavailable: 0 } }),
    reopen: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "All" }));
      await world.settle();
      fireEvent.click(screen.getByRole("button", { name: /^Review/ }));
      await world.settle();
    },
  },
  // ---- Sequence Design ----
  {
    view: "Sequence Design",
    world: specEditor,
    action: "Validate in the designer",
    control: button("Validate"),
    runs: { app: "sequence", args: (a) => first(a) === "validate" },
    edit: { apply: typeInEditor("name: nightly-triage\nsteps: 42\n"), marked: () => shown("compiles") },
  },
  {
    view: "Sequence Design",
    world: authorWithAgent,
    action: "Validate a draft",
    control: button("Validate"),
    runs: { app: "sequence", args: (a) => first(a) === "validate" },
    edit: {
      apply: typeInEditor("name: my-sequence\nsteps: 42\n"),
      marked: () => shown("compiles") || !(screen.getByRole("button", { name: "Accept" }) as HTMLButtonElement).disabled,
    },
  },
  {
    view: "Sequence Design",
    world: authoringChat,
    action: "Cancel this turn",
    control: button("Cancel this turn"),
    runs: { fetch: (url, method) => method === "POST" && url.endsWith(`/jobs/${authoringJobId}/cancel`) },
    fetchAnswer: () => jsonResponse(200, { id: authoringJobId, status: "cancelled" }),
    reloads: true,
  },
  // ---- Sequence ----
  {
    view: "Sequence",
    world: sequenceLaunch,
    action: "Start run, Enter in the title",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "New run" }));
      await world.settle();
      fireEvent.change(screen.getByRole("combobox", { name: /^Sequence/ }), { target: { value: "notes" } });
      await world.settle();
      await typeInto(/^Title/, "Nightly notes")(world);
    },
    control: button("Start run"),
    enterOn: () => screen.getByLabelText(/^Title/),
    runs: { app: "sequence", args: (a) => first(a) === "run" },
    sent: (call) => hasPair(call.args, "--title", "Nightly notes"),
    closes: true,
  },
  {
    ...runDetail("running"),
    action: "Cancel run",
    confirm: true,
    control: () => within(runPanel()).getByRole("button", { name: /cancel run/i }),
    runs: { app: "sequence", args: (a) => first(a) === "cancel" },
    reloads: true,
  },
  {
    ...runDetail("failed"),
    action: "Retry step",
    control: button("Retry step", runPanel),
    runs: { app: "sequence", args: (a) => first(a) === "retry" },
    reloads: true,
  },
  {
    ...runDetail("failed"),
    action: "Re-pin",
    control: button("Re-pin", runPanel),
    runs: { app: "sequence", args: (a) => first(a) === "update" && a.includes("--re-pin") },
    answer: () => printed({ rePinned: true, sequencePath: "/h/code-task.yaml", inputRewritten: false }),
    reloads: true,
  },
  {
    ...runDetail("failed"),
    action: "Archive run",
    control: button("Archive run", runPanel),
    runs: { app: "sequence", args: (a) => first(a) === "archive" },
    reloads: true,
  },
  {
    ...runDetail("failed"),
    action: "Save an edited title",
    open: async (world) => {
      fireEvent.click(within(runPanel()).getByRole("button", { name: "Edit" }));
      await world.settle();
      await typeInto(() => screen.getByPlaceholderText("Run title"), "Renamed run")(world);
    },
    control: button("Save", runPanel),
    runs: { app: "sequence", args: (a) => first(a) === "update" && !a.includes("--re-pin") },
    sent: (call) => hasPair(call.args, "--title", "Renamed run"),
    reloads: true,
    closes: true,
  },
  {
    view: "Sequence",
    world: gatePanel,
    action: "A gate's action",
    control: button("Approve"),
    runs: { app: "sequence", args: (a) => first(a) === "ack" },
    reloads: true,
  },
  {
    view: "Sequence",
    world: parkedPanel,
    action: "Send a parked worker's answers",
    open: clickText("Continue"),
    control: button("Send answers"),
    runs: { app: "sequence", args: (a) => first(a) === "ack" },
    reloads: true,
  },
  {
    view: "Sequence",
    world: workerMessage,
    action: "Send to worker",
    open: typeInto(() => screen.getByRole("textbox", { name: "Message the worker" }), "Stop after the tests"),
    control: button("Send to worker"),
    runs: { app: "relay", args: (a) => first(a) === "send-message" },
    sent: (call) => call.args.includes("--body=Stop after the tests"),
    closes: true,
  },
  // ---- Ideas ----
  {
    ...ideasRow,
    action: "Pin a row",
    control: () => within(ideaRow("Cache the context list")).getByRole("button", { name: "Add to your working set" }),
    runs: { app: "ideas", args: (a) => first(a) === "pin" },
    reloads: true,
  },
  {
    ...ideasRow,
    action: "Pin the selection",
    open: selectIdea("Cache the context list"),
    control: button("Pin 1"),
    runs: { app: "ideas", args: (a) => first(a) === "pin" },
    reloads: true,
  },
  {
    ...ideasRow,
    action: "Score the selection",
    open: async (world) => {
      await selectIdea("Cache the context list")(world);
      await typeInto(() => screen.getByLabelText("impact"), "0.5")(world);
    },
    control: button("Score 1"),
    runs: { app: "ideas", args: (a) => first(a) === "update" },
    // A bulk failure is counted, not described.
    failure: /^Scored 0\/1; 1 failed\.$/,
    reloads: true,
  },
  {
    ...ideasRow,
    action: "Start a verification sweep",
    open: async (world) => {
      await selectIdea("Cache the context list")(world);
      fireEvent.click(screen.getByRole("button", { name: "Verify" }));
      await world.settle();
    },
    control: button("Start sweep"),
    runs: { app: "ideas", args: (a) => first(a) === "verify-sweep" },
    reloads: true,
    closes: true,
  },
  {
    ...ideasRow,
    action: "Triage",
    confirm: true,
    control: () => screen.getByRole("button", { name: /^(Triage|Run triage\?)$/ }),
    runs: { app: "ideas", args: (a) => first(a) === "triage" && !a.includes("--dry-run") },
    reloads: true,
  },
  {
    ...ideasRow,
    action: "Preview triage",
    control: button("Preview"),
    runs: { app: "ideas", args: (a) => first(a) === "triage" && a.includes("--dry-run") },
  },
  {
    ...ideasRow,
    action: "Retry a verification run",
    control: button("Retry", () => screen.getByTestId("verification-strip")),
    runs: { app: "sequence", args: (a) => first(a) === "retry" },
    reloads: true,
  },
  {
    ...ideasRow,
    action: "Dismiss a verification run",
    control: button("Dismiss", () => screen.getByTestId("verification-strip")),
    runs: { app: "sequence", args: (a) => first(a) === "archive" },
    reloads: true,
  },
  {
    ...ideasRow,
    action: "Create an idea, Enter in Impact",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "New idea" }));
      await world.settle();
      await typeInto(() => screen.getByPlaceholderText("Enter the idea…"), "Cache the projects")(world);
      await typeInto(/^Impact/, "0.4")(world);
    },
    control: button("Create idea"),
    enterOn: () => screen.getByLabelText(/^Impact/),
    runs: { app: "ideas", args: (a) => first(a) === "add" },
    sent: (call) => call.args.includes("Cache the projects") && hasPair(call.args, "--impact", "0.4"),
    reloads: true,
    closes: true,
  },
  {
    ...ideasRow,
    action: "Save an edited idea, Enter in Impact",
    open: async (world) => {
      await selectIdea("Cache the context list")(world);
      fireEvent.click(screen.getByRole("button", { name: "Edit" }));
      await world.settle();
      await typeInto(/^Impact/, "0.7")(world);
    },
    control: button("Save changes"),
    enterOn: () => screen.getByLabelText(/^Impact/),
    runs: { app: "ideas", args: (a) => first(a) === "update" },
    sent: (call) => hasPair(call.args, "--impact", "0.7"),
    reloads: true,
    closes: true,
  },
  {
    ...ideasRow,
    action: "Mark promoted",
    open: selectIdea("Cache the context list"),
    control: button("Mark promoted"),
    runs: { app: "ideas", args: (a) => first(a) === "promote" },
    reloads: true,
    closes: true,
  },
  {
    ...ideasRow,
    action: "Mark dismissed",
    open: selectIdea("Cache the context list"),
    confirm: true,
    control: () => within(screen.getByTestId("idea-composer")).getByRole("button", { name: /^(Mark dismissed|Dismiss 1 idea\?)$/ }),
    runs: { app: "ideas", args: (a) => first(a) === "dismiss" },
    failure: /^Dismissed 0\/1; 1 failed\.$/,
    reloads: true,
    closes: true,
  },
  // ---- Library ----
  {
    view: "Library",
    world: libraryActing,
    action: "Create a document, Enter in the title",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "New document" }));
      await world.settle();
      await typeInto("Body", "Roll back first.")(world);
      await typeInto("Title", "Runbook")(world);
    },
    control: button("Create document"),
    enterOn: () => screen.getByLabelText("Title"),
    runs: { app: "library", args: (a) => first(a) === "add" },
    sent: (call) => hasPair(call.args, "--title", "Runbook"),
    reloads: true,
    closes: true,
  },
  {
    view: "Library",
    world: libraryActing,
    action: "Save an edited document, Enter in the title",
    open: async (world) => {
      await clickText("Alpha notes")(world);
      fireEvent.click(within(documentPanel()).getByRole("button", { name: "Edit" }));
      await world.settle();
      await typeInto("Title", "Alpha notes, revised")(world);
    },
    control: button("Save changes"),
    enterOn: () => screen.getByLabelText("Title"),
    runs: { app: "library", args: (a) => first(a) === "update" },
    sent: (call) => hasPair(call.args, "--title", "Alpha notes, revised"),
    reloads: true,
    closes: true,
  },
  {
    view: "Library",
    world: libraryActing,
    action: "Remove a document",
    open: clickText("Alpha notes"),
    confirm: true,
    control: () => within(documentPanel()).getByRole("button", { name: /^(Remove|Confirm remove\?)$/ }),
    runs: { app: "library", args: (a) => first(a) === "remove" },
    reloads: true,
    closes: true,
  },
  // ---- Projects ----
  {
    view: "Projects",
    world: projectsActing,
    action: "Save an edited project, Enter in the name",
    open: async (world) => {
      await clickText("Quay")(world);
      await typeInto(() => screen.getByPlaceholderText("Acme Platform"), "Quay Harbour")(world);
    },
    control: button("Save changes"),
    enterOn: () => screen.getByPlaceholderText("Acme Platform"),
    runs: { app: "project", args: (a) => first(a) === "update" },
    sent: (call) => hasPair(call.args, "--name", "Quay Harbour"),
    reloads: true,
    closes: true,
  },
  {
    view: "Projects",
    world: projectsActing,
    action: "Remove a project",
    open: async (world) => {
      await clickText("Quay")(world);
      fireEvent.click(screen.getByRole("button", { name: "Delete…" }));
      await world.settle();
    },
    confirm: true,
    control: () => screen.getByRole("button", { name: /^(Remove project|Confirm remove project\?)$/ }),
    runs: { app: "project", args: (a) => first(a) === "remove" && a.includes("--yes") },
    reloads: true,
    closes: true,
  },
  {
    view: "Projects",
    world: projectsActing,
    action: "Refresh docs",
    open: clickText("Quay"),
    control: () => screen.getByRole("button", { name: /^(Refresh docs|Importing…)$/ }),
    runs: { app: "library", args: (a) => first(a) === "import" },
  },
  // ---- Settings ----
  {
    view: "Settings",
    world: settings,
    action: "Save a setting",
    open: async (world) => {
      await clickText("Concurrent workers")(world);
      await typeInto(() => screen.getByLabelText("Concurrent workers"), "6")(world);
    },
    control: button("Save"),
    runs: { app: "dispatch", args: (a) => a[1] === "set" },
    sent: (call) => hasPair(call.args, "--max-slots", "6"),
  },
  {
    view: "Settings",
    world: settings,
    action: "Save all",
    open: async (world) => {
      await clickText("Concurrent workers")(world);
      await typeInto(() => screen.getByLabelText("Concurrent workers"), "6")(world);
    },
    control: button("Save all"),
    runs: { app: "dispatch", args: (a) => a[1] === "set" },
  },
  // ---- Foreman ----
  {
    ...foremanRow,
    action: "Up",
    control: button("Up"),
    runs: { app: "foreman", args: (a) => first(a) === "up" },
    reloads: true,
  },
  {
    ...foremanRow,
    action: "Down",
    control: button("Down"),
    runs: { app: "foreman", args: (a) => first(a) === "down" },
    reloads: true,
  },
  {
    ...foremanRow,
    action: "Restart all",
    control: button("Restart all"),
    runs: { app: "foreman", args: (a) => first(a) === "restart" && a.length === 1 },
    reloads: true,
  },
  {
    ...foremanRow,
    action: "Restart a service",
    open: clickText("messaging"),
    control: button("Restart messaging", () => screen.getByTestId("foreman-service-detail")),
    runs: { app: "foreman", args: (a) => first(a) === "restart" && a.includes("messaging") },
    reloads: true,
  },
  // ---- Dev Tools ----
  {
    view: "Dev Tools",
    world: devTools,
    action: "Pause admission",
    control: () => screen.getByRole("button", { name: /admission$/ }),
    runs: { gate: true },
    reloads: true,
  },
  {
    view: "Dev Tools",
    world: devTools,
    action: "Preview the shipped sequences",
    control: button("Preview (dry run)"),
    runs: { gate: true },
  },
  {
    view: "Dev Tools",
    world: devTools,
    action: "Rebuild binaries",
    control: () => screen.getByRole("button", { name: /^(Rebuild binaries|Rebuilding…)$/ }),
    runs: { gate: true },
  },
  // ---- Usage ----
  {
    view: "Usage",
    world: usageShown,
    action: "Poll now",
    control: button("Poll now"),
    runs: { app: "usage", args: (a) => first(a) === "poll" },
    answer: () => printed([{ provider: "claude", ok: true, meters: [], polledAt: "2026-12-16T00:00:00Z", attemptedAt: "2026-12-16T00:00:00Z", error: null }]),
    reloads: true,
  },
  // ---- Code Index, more ----
  {
    view: "Code Index",
    world: codeIndex,
    action: "Full reindex of a row",
    control: () => screen.getAllByRole("button", { name: "Full" })[0]!,
    runs: { app: "code-index", args: (a) => first(a) === "reindex" && a.includes("--full") },
    answer: () => printed({ indexed: 3, skipped: 0, removed: 0, durationMs: 10 }),
    reloads: true,
  },
  {
    view: "Code Index",
    world: codeIndex,
    action: "Forget a row's index",
    confirm: true,
    control: () => screen.getByRole("button", { name: /^(Forget|Drop index\?)$/ }),
    runs: { app: "code-index", args: (a) => first(a) === "forget" },
    answer: () => printed({ filesRemoved: 120 }),
    reloads: true,
  },
  // ---- Memory, more ----
  {
    ...memoryRow,
    action: "Pin a memory",
    open: clickText("Small pull requests"),
    control: button("Pin", memoryPanel),
    runs: { app: "memory", args: (a) => first(a) === "pin" },
    answer: () => printed({ id: "m2", pinned: true }),
    reloads: true,
  },
  {
    ...memoryRow,
    action: "Forget a memory",
    open: clickText("Small pull requests"),
    confirm: true,
    control: () => within(memoryPanel()).getByRole("button", { name: /^(Forget|Confirm forget\?)$/ }),
    runs: { app: "memory", args: (a) => first(a) === "forget" },
    answer: () => printed({ id: "m2", forgotten: true }),
    reloads: true,
    closes: true,
  },
  {
    view: "Memory",
    world: memoryReview,
    action: "Re-run the judge",
    confirm: true,
    control: () => screen.getByRole("button", { name: /^(Re-run judge|Confirm re-run judge\?)$/ }),
    runs: { app: "memory", args: (a) => first(a) === "rejudge" && !a.includes("--dry-run") },
    answer: () => printed({ dryRun: false, scanned: 1, approved: 1, rejected: 0, stillPending: 0, failed: 0, conflicts: { scanned: 0, superseded: 0, ties: 0, kept: 0, failed: 0, unavailable: 0 } }),
    reloads: true,
  },
  {
    ...memoryRow,
    action: "Save a new memory, Enter in the tags",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "New memory" }));
      await world.settle();
      await typeInto(() => screen.getByPlaceholderText("The insight to remember…"), "Tag releases after the notes")(world);
      await typeInto(() => screen.getByPlaceholderText("e.g. hooks, ci"), "release")(world);
    },
    control: button("Save memory"),
    enterOn: () => screen.getByPlaceholderText("e.g. hooks, ci"),
    runs: { app: "memory", args: (a) => first(a) === "remember" },
    answer: () => printed({ stored: true, memory: { id: "m9", status: "approved" } }),
    sent: (call) => call.args.includes("Tag releases after the notes") && call.args.some((a) => a.includes("release")),
    reloads: true,
    closes: true,
  },
  // ---- Dispatch, more ----
  {
    view: "Dispatch",
    world: dispatchRunning,
    action: "Open terminal",
    open: async (world) => {
      await dispatchRunning.typed!(world);
      await world.settle();
    },
    control: button("open terminal", () => screen.getByLabelText("Job detail")),
    runs: { gate: true },
  },
  // ---- Deputy, more ----
  {
    view: "Deputy",
    world: deputyPaused,
    action: "Resume",
    control: button("Resume"),
    runs: { app: "deputy", args: (a) => first(a) === "resume" },
    answer: () => printed(deputyInstance()),
    reloads: true,
  },
  // ---- Messaging, more ----
  {
    ...messagingRow,
    action: "Mark all as read",
    confirm: true,
    control: () => screen.getByRole("button", { name: /^(Mark all as read|Mark \d+ as read\?)/ }),
    runs: { app: "messaging", args: (a) => first(a) === "ack" },
    answer: () => printed({ acknowledged: 1, alreadyTerminal: 0, notFound: 0 }),
    reloads: true,
  },
  // ---- Scheduler, more ----
  {
    view: "Scheduler",
    world: schedulerPaused,
    open: clickText("nightly notes"),
    action: "Resume",
    control: button("Resume", scheduleDetail),
    runs: { app: "scheduler", args: (a) => first(a) === "resume" },
    answer: () => printed(scheduleRecord("nightly notes")),
    reloads: true,
  },
  // ---- Sequence Design, more ----
  {
    view: "Sequence Design",
    world: specEditor,
    action: "Save in the designer",
    open: typeInEditor("name: nightly-triage\nsteps: 2\n"),
    control: button("Save"),
    runs: { app: "sequence", args: (a) => first(a) === "edit" },
    reloads: true,
  },
  {
    view: "Sequence Design",
    world: specEditor,
    action: "Delete a sequence",
    confirm: true,
    control: () => screen.getByRole("button", { name: /^(Delete|Confirm delete\?)$/ }),
    runs: { app: "sequence", args: (a) => first(a) === "delete" },
    reloads: true,
    closes: true,
  },
  {
    view: "Sequence Design",
    world: specEditor,
    action: "Clone a sequence, Enter in the new name",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "Clone" }));
      await world.settle();
      await typeInto(/^Description/, "The morning copy")(world);
      await typeInto(/^New name/, "nightly-triage-copy")(world);
    },
    control: button("Clone sequence"),
    enterOn: () => screen.getByLabelText(/^New name/),
    runs: { app: "sequence", args: (a) => first(a) === "clone" },
    sent: (call) => call.args[2] === "nightly-triage-copy",
    reloads: true,
    closes: true,
  },
  {
    view: "Sequence Design",
    world: sequenceDesign,
    action: "Create a sequence, Enter in the name",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "New sequence" }));
      await world.settle();
      await typeInto(() => screen.getByPlaceholderText("nightly-triage"), "morning-notes")(world);
    },
    control: button("Create sequence"),
    enterOn: () => screen.getByPlaceholderText("nightly-triage"),
    runs: { app: "sequence", args: (a) => first(a) === "create" },
    sent: (call) => call.args[1] === "morning-notes",
    reloads: true,
    closes: true,
  },
  {
    view: "Sequence Design",
    world: authorWithAgent,
    action: "Accept a validated draft",
    open: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "Validate" }));
      await world.settle();
    },
    control: button("Accept"),
    runs: { app: "sequence", args: (a) => first(a) === "create" },
    closes: true,
  },
  {
    view: "Sequence Design",
    world: authorDiscarding,
    action: "Discard a draft",
    confirm: true,
    control: () => screen.getByRole("button", { name: /^(Discard|Confirm discard\?)$/ }),
    runs: { gate: true },
    closes: true,
  },
  // ---- The header ----
  {
    view: "Notifications",
    world: notificationBell,
    action: "Acknowledge a message",
    open: async (world) => {
      fireEvent.click(screen.getByTestId("notification-bell"));
      await world.settle();
    },
    control: button("Mark as acknowledged"),
    runs: { app: "messaging", args: (a) => first(a) === "ack" },
    reloads: true,
  },
  // ---- The setup wizards ----
  {
    view: "WSL bootstrap wizard",
    world: wslInstallDistro,
    action: "Install the distro",
    control: button(/^(Install Ubuntu-24\.04( again)?|Installing Ubuntu-24\.04…)$/),
    runs: { gate: true },
    reloads: true,
  },
  {
    view: "Setup wizard",
    world: provisionSetup,
    action: "Install and set up",
    control: button(/^(Install and set up|Try again|Installing…)$/),
    runs: { gate: true },
    closes: true,
  },
];

pressedTwiceTable(rows);
