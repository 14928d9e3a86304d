// Every view's reads against the one rule: a failed background refresh keeps
// what is shown and says so, typed text survives it, a refresh asked during a
// load runs after it, one malformed entry is left out and counted. Each block
// of rows belongs to the views moved together; add a block, keep the others.
import { fireEvent, screen, within } from "@testing-library/react";
import { charterPresets } from "../services/deputy/records";
import { ForemanStatusProvider } from "../services/foreman/status";
import { jsonResponse } from "../daemons/testing/fake-fetch";
import { liveRefreshIntervalMs } from "../services/jobs/live-refresh";
import { messagingRefreshDelayMs } from "../services/messaging/provider";
import { printed, written } from "../services/testing/fake-runner";
import { DeputyView } from "./deputy/DeputyView";
import { ForemanView } from "./foreman/ForemanView";
import { MessagingView } from "./messaging/MessagingView";
import { SchedulerView } from "./scheduler/SchedulerView";
import { ViewShell, viewReadsTable, type ReadsWorld, type ViewReadsRow } from "./testing/view-reads";

const foremanReport = {
  overall: "green",
  checkedAt: "2026-12-16T00:00:00Z",
  services: { deputy: { green: true, detail: "ok" }, messaging: { green: true, detail: "ok" } },
  supervisor: { running: true, pid: 1 },
};

// ---- Deputy, Messaging, Scheduler, Foreman, the header's status providers ----

const deputyInstance = (goal: string) => ({
  id: "inst-1",
  projectId: "p1",
  projectName: "Harbour",
  goal,
  instructions: "",
  createdAt: "2026-12-16T00:00:00Z",
  updatedAt: "2026-12-16T00:00:00Z",
  contextId: null,
  preset: "check-with-me",
  endedAt: null,
  charter: charterPresets["check-with-me"],
  state: "active",
});
const deputyGoals = { before: "Ship the harbour release", after: "Tag the second harbour build" };

const deputy: ViewReadsRow = {
  view: "Deputy",
  script: (world: ReadsWorld) => {
    world.fake.on("deputy", ({ args }) => {
      if (args[0] === "status")
        return world.read(() => printed({ liveGates: [], turnSpendUsd: 1.5, activity: null, instance: deputyInstance(deputyGoals[world.phase]), rails: [] }));
      if (args[0] === "ledger") return printed({ instanceId: "inst-1", entries: [] });
      return { code: 2, stderr: "unexpected" };
    });
    world.fake.on("messaging", () => printed([]));
    world.fake.on("project", () => printed([{ id: "p1", name: "Harbour", slug: "harbour", root: "/src/harbour", codeIndexable: true }]));
    world.fake.on("foreman", () => printed(foremanReport));
  },
  render: () => (
    <ViewShell>
      <ForemanStatusProvider>
        <DeputyView />
      </ForemanStatusProvider>
    </ViewShell>
  ),
  shows: deputyGoals,
  refresh: (world) => world.advance(10_000),
  note: /Deputy status refresh failed/,
  typed: async () => {
    fireEvent.click(screen.getByRole("button", { name: "Edit goal and charter" }));
    const goal = screen.getByLabelText("Goal");
    fireEvent.change(goal, { target: { value: "Half-typed new goal" } });
    return goal;
  },
};

const inbox = (phase: ReadsWorld["phase"]) => [
  { id: "ask-1", kind: "human-ack", status: "pending", target: { kind: "user" }, title: "Approve the release?", sourceApp: "deputy", createdAt: "2026-12-16T00:00:00Z" },
  { id: `info-${phase}`, kind: "info", status: "pending", target: { kind: "user" }, title: `Build ${phase} landed`, sourceApp: "dispatch", createdAt: "2026-12-16T00:00:00Z" },
];

const messaging: ViewReadsRow = {
  view: "Messaging",
  script: (world) => {
    world.fake.on("messaging", ({ args }) => (args[0] === "list" ? world.read(() => written(inbox(world.phase))) : { stdout: "[]" }));
  },
  render: () => (
    <ViewShell>
      <MessagingView />
    </ViewShell>
  ),
  shows: { before: "Build before landed", after: "Build after landed" },
  // Activity on the messaging stream, past the coalescing window.
  refresh: async (world) => {
    await world.activity();
    await world.advance(messagingRefreshDelayMs);
  },
  note: /messaging list refresh failed/,
  trailingMs: messagingRefreshDelayMs,
  typed: async () => {
    fireEvent.click(screen.getByText("Approve the release?"));
    const response = within(screen.getByTestId("message-detail")).getByRole("textbox");
    fireEvent.change(response, { target: { value: '{"choice":"appr' } });
    return response;
  },
};

const foremanServices = (phase: ReadsWorld["phase"]) => ({
  ...foremanReport,
  overall: phase === "before" ? "green" : "red",
  services: { dispatch: { green: true, detail: "ok 1200ms ago" }, messaging: phase === "before" ? { green: true, detail: "ok" } : { green: false, detail: "stopped by down" } },
});

const foreman: ViewReadsRow = {
  view: "Foreman",
  script: (world) => {
    world.fake.on("foreman", ({ args }) => (args[0] === "check" ? world.read(() => printed(foremanServices(world.phase))) : printed({})));
  },
  render: () => (
    <ViewShell>
      <ForemanStatusProvider>
        <ForemanView />
      </ForemanStatusProvider>
    </ViewShell>
  ),
  shows: { before: "All services green", after: "stopped by down" },
  refresh: async (world) => {
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await world.settle();
  },
  note: /foreman check failed, showing the last good report/,
  typed: async () => {
    fireEvent.click(screen.getByText("messaging"));
    return screen.getByTestId("foreman-service-detail");
  },
};

const schedule = (label: string) => ({
  id: "5c000000-0000-4000-8000-000000000004",
  name: label,
  label,
  caller: "board",
  kind: "interval",
  status: "active",
  priority: 3,
  owner: "operator",
  runAt: null,
  intervalMs: 60_000,
  payload: { kind: "worker", payload: { prompt: "Draft the notes." } },
});
const fire = (output: string) => ({ id: "f-1", scheduleId: "5c000000-0000-4000-8000-000000000004", firedAt: "2026-12-16T00:00:00Z", status: "completed", output });
const schedulerLabels = { before: "nightly notes", after: "weekly notes" };
const fireOutputs = { before: "wrote the notes", after: "wrote the second notes" };

/** The scheduler's programs: the list or the history goes through the world's switches. */
const scriptScheduler = (world: ReadsWorld, through: "list" | "history") => {
  vi.stubGlobal("fetch", vi.fn(async () => jsonResponse(404, { error: "no" })));
  world.fake.on("project", () => printed([]));
  world.fake.on("scheduler", ({ args }) => {
    const list = () => ({ stdout: `${JSON.stringify([schedule(through === "list" ? schedulerLabels[world.phase] : schedulerLabels.before)])}\n` });
    const history = () => ({ stdout: `${JSON.stringify([fire(through === "history" ? fireOutputs[world.phase] : fireOutputs.before)])}\n` });
    if (args[0] === "list") return through === "list" ? world.read(list) : list();
    if (args[0] === "history") return through === "history" ? world.read(history) : history();
    return { stdout: '{"id":"x"}\n' };
  });
};

const schedulerList: ViewReadsRow = {
  view: "Scheduler list",
  script: (world) => scriptScheduler(world, "list"),
  render: () => (
    <ViewShell>
      <SchedulerView />
    </ViewShell>
  ),
  shows: schedulerLabels,
  // The list is not refreshed live: it reads again after an action, a saved form or "Refresh".
  refresh: async (world) => {
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await world.settle();
  },
  note: /scheduler list refresh failed/,
  typed: async () => {
    fireEvent.click(screen.getByRole("button", { name: "New schedule" }));
    const name = screen.getByPlaceholderText("nightly review");
    fireEvent.change(name, { target: { value: "half a name" } });
    return name;
  },
};

const schedulerHistory: ViewReadsRow = {
  view: "Scheduler history",
  script: (world) => scriptScheduler(world, "history"),
  render: schedulerList.render,
  ready: async (world) => {
    fireEvent.click(screen.getByText(schedulerLabels.before));
    await world.settle();
  },
  shows: fireOutputs,
  refresh: (world) => world.advance(liveRefreshIntervalMs),
  note: /history refresh failed/,
  typed: async () => screen.getByLabelText("Schedule detail"),
};

viewReadsTable([deputy, messaging, foreman, schedulerList, schedulerHistory]);
