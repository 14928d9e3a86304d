// The views' fake worlds: for each view, how to script its programs and
// daemons, mount it, refresh it and open what the operator types into.
// The read table and the re-show table run their checks over them.
import { fireEvent, screen, within } from "@testing-library/react";
import { failWith, ok, type Result } from "../../bridge/result";
import { ContextDirectoryProvider } from "../../contexts/ContextDirectoryProvider";
import { contextFilterKey } from "../../contexts/directory";
import type { ContextEntry } from "../../contexts/types";
import type { DispatchJob } from "../../daemons/dispatch-types";
import { DeputyChatProvider } from "../../services/deputy/chat";
import { ForemanStatusProvider, useForemanStatus } from "../../services/foreman/status";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import { dispatchReports } from "../../services/dispatch/testing/reports";
import { liveRefreshIntervalMs } from "../../services/jobs/live-refresh";
import { messagingRefreshDelayMs } from "../../services/messaging/provider";
import { printed, written } from "../../services/testing/fake-runner";
import { UsageStatusProvider, useUsageStatus } from "../../services/usage/status";
import { DeputyView } from "../deputy/DeputyView";
import { deputyInstance, deputyLedgerEntries } from "../deputy/testing/instance";
import { DispatchView, type DispatchReaders } from "../dispatch/DispatchView";
import { ForemanView } from "../foreman/ForemanView";
import { MessagingView } from "../messaging/MessagingView";
import { SchedulerView } from "../scheduler/SchedulerView";
import { SequenceDesignView } from "../sequence-design/SequenceDesignView";
import { SequenceView } from "../sequence/SequenceView";
import { UsageView } from "../usage/UsageView";
import { IdeasView } from "../ideas/IdeasView";
import { makeIdea } from "../ideas/test-ideas";
import { LibraryView } from "../library/LibraryView";
import { makeDocument } from "../library/test-documents";
import { MemoryView } from "../memory/MemoryView";
import { ProjectsView } from "../projects/ProjectsView";
import { BrainView } from "../brain/BrainView";
import { searchDebounceMs } from "../brain/model";
import { brainMemory, brainResult } from "../brain/test-search";
import { CodeIndexView } from "../code-index/CodeIndexView";
import { indexProjects, indexStatuses } from "../code-index/test-index";
import { SettingsView } from "../settings/SettingsView";
import { settingsAnswer } from "../settings/test-settings";
import { settingsApps } from "../../services/settings/client";
import { defaultUsageConfig } from "../../services/usage/client";
import type { UsageReads } from "../../services/usage/status";
import { readFailure, ViewShell, type ReadsWorld, type ViewReadsRow } from "./view-reads";
import { useStatusHeaderSlots } from "../../shell-ui/status/header-slots";

const foremanReport = {
  overall: "green",
  checkedAt: "2026-12-16T00:00:00Z",
  services: { deputy: { green: true, detail: "ok" }, messaging: { green: true, detail: "ok" } },
  supervisor: { running: true, pid: 1 },
};

// ---- Deputy, Messaging, Scheduler, Foreman, the header's status providers ----

const deputyGoals = { before: "Ship the harbour release", after: "Tag the second harbour build" };

export const deputy: ViewReadsRow = {
  view: "Deputy",
  script: (world: ReadsWorld) => {
    world.fake.on("deputy", ({ args }) => {
      if (args[0] === "status")
        return world.read(() => printed({ liveGates: [], turnSpendUsd: 1.5, activity: null, instance: deputyInstance({ goal: deputyGoals[world.phase] }), rails: [] }));
      if (args[0] === "ledger") return printed({ instanceId: "inst-1", entries: deputyLedgerEntries });
      return { code: 2, stderr: "unexpected" };
    });
    world.fake.on("messaging", () => printed([]));
    world.fake.on("project", () => printed([{ id: "p1", name: "Harbour", slug: "harbour", root: "/src/harbour", codeIndexable: true }]));
    world.fake.on("foreman", () => printed(foremanReport));
  },
  render: () => (
    <ViewShell>
      <ForemanStatusProvider>
        <DeputyChatProvider>
          <DeputyView />
        </DeputyChatProvider>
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

export const messaging: ViewReadsRow = {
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

export const foreman: ViewReadsRow = {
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

export const scheduleRecord = (label: string) => ({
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
    const list = () => ({ stdout: `${JSON.stringify([scheduleRecord(through === "list" ? schedulerLabels[world.phase] : schedulerLabels.before)])}\n` });
    const history = () => ({ stdout: `${JSON.stringify([fire(through === "history" ? fireOutputs[world.phase] : fireOutputs.before)])}\n` });
    if (args[0] === "list") return through === "list" ? world.read(list) : list();
    if (args[0] === "history") return through === "history" ? world.read(history) : history();
    return { stdout: '{"id":"x"}\n' };
  });
};

export const schedulerList: ViewReadsRow = {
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

export const schedulerHistory: ViewReadsRow = {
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

/** The header's status line and usage chips, with a way to ask for a check again as a view's action does. */
function HeaderStatus() {
  const slots = useStatusHeaderSlots();
  const foreman = useForemanStatus();
  const usage = useUsageStatus();
  return (
    <>
      {slots.statusLine}
      {slots.usage}
      <button type="button" onClick={() => void foreman.refresh()}>
        Check again
      </button>
      <button type="button" onClick={() => void usage.refresh()}>
        Read usage again
      </button>
    </>
  );
}

const headerShell = () => (
  <ViewShell>
    <ForemanStatusProvider>
      <UsageStatusProvider>
        <HeaderStatus />
      </UsageStatusProvider>
    </ForemanStatusProvider>
  </ViewShell>
);

const pressed = (name: string) => async (world: ReadsWorld) => {
  fireEvent.click(screen.getByRole("button", { name }));
  await world.settle();
};

// The line gives way to the failure's words; the last good report stays in its hover.
export const headerLine: ViewReadsRow = {
  view: "Header status line",
  script: (world) => {
    world.fake.on("foreman", ({ args }) => (args[0] === "check" ? world.read(() => printed(foremanServices(world.phase))) : printed({})));
    world.fake.on("usage", () => printed([]));
    world.fake.on("dispatch", () => printed({}));
  },
  render: headerShell,
  shows: { before: "all 2 services green", after: "1 of 2 down: messaging" },
  refresh: pressed("Check again"),
  note: "Foreman check failed",
  failedNote: "instead",
  // The program gone: the line says the services are unavailable.
  named: { failure: "failed to run orlim-foreman: spawn ENOENT", shows: "Services unavailable", keepsOpen: true },
};

const headerChips = { before: "claude", after: "codex" };
export const headerUsage: ViewReadsRow = {
  view: "Header usage chips",
  script: (world) => {
    world.fake.on("foreman", () => printed(foremanReport));
    world.fake.on("usage", ({ args }) => (args[0] === "get" ? world.read(() => printed([usageSnapshot(headerChips[world.phase])])) : printed({})));
    world.fake.on("dispatch", () => printed({}));
  },
  render: headerShell,
  shows: headerChips,
  refresh: pressed("Read usage again"),
  note: "usage: unavailable",
};


// ---- Dispatch, Sequence, Sequence Design, Usage (Code Index and Settings: each load shows loading, as their screens say) ----

// The world of the row being run, for the Dispatch readers the view takes as a prop.
let dispatchWorld: ReadsWorld | null = null;
// The jobs' status: "running" for the world whose job offers its terminal and its cancel.
let dispatchJobStatus = "success";
const dispatchJob = (id: string) => ({ id, status: dispatchJobStatus, caller: "board", priority: 3, queuedAt: "2026-12-16T00:00:00Z" });
const dispatchJobs = { before: "d1000000-0000-4000-8000-000000000001", after: "d2000000-0000-4000-8000-000000000002" };
const dispatchReaders: DispatchReaders = {
  list: async () => {
    const world = dispatchWorld!;
    // The job of before stays on the page after, so its open detail has a row under it.
    const run = await world.read(() => ({ stdout: JSON.stringify(world.phase === "before" ? [dispatchJob(dispatchJobs.before)] : [dispatchJob(dispatchJobs.after), dispatchJob(dispatchJobs.before)]) }));
    return run.code === 1 ? failWith(run.stderr ?? "") : ok(JSON.parse(run.stdout ?? "[]") as DispatchJob[]);
  },
  summary: async () => ok({ total: 1, callers: [{ caller: "board", count: 1 }] }),
  stats: async () => ok({ activeSlots: 0, queued: 0, maxSlots: 2, byCaller: {} }),
  health: async () => ok({ running: true, pid: 42, backendPid: null }),
  dispatchHistory: async () => failWith("no history"),
  sequenceHistory: async () => failWith("no history"),
};

export const dispatch: ViewReadsRow = {
  view: "Dispatch",
  script: (world) => {
    dispatchWorld = world;
    dispatchJobStatus = "success";
    vi.stubGlobal("fetch", vi.fn(async (input: RequestInfo | URL) => (String(input).includes("/logs") ? jsonResponse(200, []) : jsonResponse(404, { error: "no" }))));
    world.fake.answer("directives", { code: 67, stderr: "no snapshot" });
  },
  render: () => (
    <ViewShell>
      <DispatchView readers={dispatchReaders} />
    </ViewShell>
  ),
  shows: { before: dispatchJobs.before.slice(0, 8), after: dispatchJobs.after.slice(0, 8) },
  refresh: (world) => world.advance(liveRefreshIntervalMs),
  note: /refresh failed, showing the last good list/,
  typed: async () => {
    fireEvent.click(screen.getByTitle(dispatchJobs.before));
    return screen.getByLabelText("Job detail");
  },
  named: { failure: "could not reach the dispatch daemon at 127.0.0.1:7777", shows: "The dispatch daemon is not running.", keepsOpen: true },
};

// The Dispatch view on its own readers: the daemon's list and health over HTTP,
// the program's summary, stats and histories (the malformed-report table's).
export const dispatchDaemon: ViewReadsRow = {
  ...dispatch,
  view: "Dispatch on its daemon",
  script: (world) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: RequestInfo | URL) => {
        const path = new URL(String(input)).pathname;
        if (path === "/jobs") return jsonResponse(200, [{ ...dispatchJob(dispatchJobs[world.phase]), projectId: "p1", contextId: "c1", startedAt: "2026-12-16T00:00:05Z" }]);
        if (path === "/health") return jsonResponse(200, { running: true, pid: 42, backendPid: null });
        if (path.endsWith("/logs")) return jsonResponse(200, []);
        return jsonResponse(404, { error: "no" });
      }),
    );
    world.fake.on("dispatch", ({ args }) =>
      args[0] === "list" ? written(dispatchReports.summary) : args[0] === "stats" ? printed(dispatchReports.stats) : args[0] === "history" ? written(dispatchReports.history) : printed({}),
    );
    world.fake.on("sequence", ({ args }) => (args[0] === "history" ? written(dispatchReports.sequenceHistory) : printed({})));
    world.fake.on("project", () => printed([]));
    world.fake.answer("directives", { code: 67, stderr: "no snapshot" });
  },
  render: () => (
    <ViewShell>
      <DispatchView />
    </ViewShell>
  ),
};

/** Dispatch with its jobs running. */
export const dispatchRunning: ViewReadsRow = {
  ...dispatch,
  view: "Dispatch, a running job",
  script: (world) => {
    dispatch.script(world);
    dispatchJobStatus = "running";
  },
};

export const sequenceRun = (id: string, status = "succeeded") => ({
  id,
  sequenceName: "code-task",
  sequenceVersion: 1,
  title: `Run ${id}`,
  status,
  projectId: null,
  createdAt: "2026-12-16T00:00:00Z",
  updatedAt: "2026-12-16T00:00:00Z",
  startedAt: "2026-12-16T00:00:00Z",
  finishedAt: null,
  archivedAt: null,
  steps: [],
});
const sequenceRuns = { before: "Run aaaa1111", after: "Run bbbb2222" };

export const sequence: ViewReadsRow = {
  view: "Sequence",
  script: (world) => {
    vi.stubGlobal("fetch", vi.fn(async () => jsonResponse(404, { error: "no" })));
    world.fake.on("sequence", ({ args }) => {
      if (args[0] === "runs" && args.includes("--summary")) return written({ total: 1, projects: [{ projectId: null, count: 1 }] });
      if (args[0] === "runs")
        return world.read(() => {
          const runs: unknown[] = [sequenceRun(args.includes("--status") ? "cccc3333" : world.phase === "before" ? "aaaa1111" : "bbbb2222")];
          return written(world.malformed ? [...runs, { id: "broken" }] : runs);
        });
      if (args[0] === "status") return written(sequenceRun("aaaa1111"));
      return printed({});
    });
    world.fake.on("project", () => printed([]));
  },
  render: () => (
    <ViewShell>
      <SequenceView />
    </ViewShell>
  ),
  shows: sequenceRuns,
  refresh: (world) => world.advance(liveRefreshIntervalMs),
  note: /^Refresh failed, .*Showing the last good list/,
  typed: async (world) => {
    fireEvent.click(screen.getByRole("button", { name: "New run" }));
    await world.settle();
    const title = screen.getByLabelText(/^Title/);
    fireEvent.change(title, { target: { value: "Half a title" } });
    return title;
  },
  malformed: "1 run could not be read",
  change: {
    apply: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "running" }));
      await world.settle();
    },
    shows: "Run cccc3333",
  },
};

const catalogue = { before: "nightly-triage", after: "weekly-triage" };
/** A sequence's file, as `sequence source` writes it. */
const sequenceSource = (name: string) => ({ out: `name: ${name}\nentry: a\nsteps: []\n` });
export const sequenceDesign: ViewReadsRow = {
  view: "Sequence Design",
  script: (world) => {
    world.fake.on("project", () => printed([]));
    world.fake.on("sequence", ({ args }) =>
      args[0] === "list"
        ? world.read(() => printed([{ name: catalogue[world.phase], entry: "a", parallelism: "serial", version: 1, steps: [], origin: { kind: "global", path: "/h/x.yaml" } }]))
        : args[0] === "source"
          ? sequenceSource(args[1] ?? "")
          : printed({}),
    );
  },
  render: () => (
    <ViewShell>
      <SequenceDesignView />
    </ViewShell>
  ),
  shows: catalogue,
  refresh: async (world) => {
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await world.settle();
  },
  note: /Refreshing the sequences failed, showing the last list/,
  typed: async () => {
    fireEvent.click(screen.getByRole("button", { name: "New sequence" }));
    const name = screen.getByPlaceholderText("nightly-triage");
    fireEvent.change(name, { target: { value: "half-a-name" } });
    return name;
  },
};

// As the stand-in's world has it: meters with and without a window, and a budget meter with its headroom.
// Two contexts: the open sequence lives in the team's, which can fail alone.
const designContexts = async (): Promise<Result<ContextEntry[]>> =>
  ok([
    { tenantId: "p", tenantName: null, default: true, personal: true },
    { tenantId: "t", tenantName: "Atlas", default: false, role: "admin" },
  ]);
export const sequenceDesignContexts: ViewReadsRow = {
  ...sequenceDesign,
  view: "Sequence Design across contexts",
  script: (world) => {
    world.fake.on("project", () => printed([]));
    world.fake.on("sequence", ({ args }) => {
      if (args[0] === "source") return sequenceSource(args[1] ?? "");
      if (args[0] !== "list") return printed({});
      const contextId = args.includes("--context") ? args[args.indexOf("--context") + 1] : undefined;
      if (contextId === world.failingContext) return { code: 1, stderr: readFailure };
      const name = contextId === "t" ? catalogue[world.phase] : "personal-digest";
      return world.read(() => printed([{ name, entry: "a", parallelism: "serial", version: 1, steps: [], origin: { kind: "global", path: `/h/${name}.yaml` } }]));
    });
  },
  render: () => (
    <ViewShell>
      <ContextDirectoryProvider read={designContexts}>
        <SequenceDesignView />
      </ContextDirectoryProvider>
    </ViewShell>
  ),
};

const usageSnapshot = (provider: string) => ({
  provider,
  ok: true,
  meters: [
    { id: "five_hour", label: "5h", utilization: 0.42, resetsAt: "2026-12-16T02:30:00Z", windowMinutes: 300 },
    { id: "extra", label: "Extra", utilization: 0.1, resetsAt: null },
  ],
  headroom: { budgetMeterId: "extra", beyondLimit: false, available: true, detail: "$40 of $50 left" },
  polledAt: "2026-12-16T00:00:00Z",
  attemptedAt: "2026-12-16T00:00:00Z",
  error: null,
});
const usageProviders = { before: "claude", after: "codex" };
export const usage: ViewReadsRow = {
  view: "Usage",
  script: (world) => {
    world.fake.on("usage", ({ args }) => (args[0] === "get" ? world.read(() => printed([usageSnapshot(usageProviders[world.phase])])) : printed({})));
    world.fake.on("dispatch", () => printed({}));
  },
  render: () => (
    <ViewShell>
      <UsageStatusProvider>
        <UsageView />
      </UsageStatusProvider>
    </ViewShell>
  ),
  shows: usageProviders,
  // The status provider reads every refreshIntervalMs (300000 ms by default).
  refresh: (world) => world.advance(300_000),
  note: /refresh failed, showing the last good read/,
};



// ---- Memory, Ideas, Library, Brain, Projects ----

const memoryRecord = (id: string, content: string) => ({
  id,
  content,
  sourceType: "note",
  status: "approved",
  scope: "global",
  projectId: null,
  tags: [],
  createdAt: "2026-12-16T00:00:00Z",
});
// One more than the first page holds: the list offers "Load more".
const memoryStats = {
  total: 3,
  byScope: { global: 3, project: 0 },
  byProject: [],
  byStatus: { approved: 3 },
  recallJudge: { runs24h: 0, ratedRuns24h: 0, failedRuns24h: 0, byStatus24h: {}, lastRunAt: null, lastRatedAt: null },
};
const memoryTexts = { before: "Hooks run before CI", after: "Releases wait for the tag" };
const memoryPage = "Flaky tests get a ticket";
const memoryGlobal = "Global rules are reviewed";

export const memory: ViewReadsRow = {
  view: "Memory",
  script: (world) => {
    world.fake.on("project", () => printed([]));
    world.fake.on("memory", ({ args }) => {
      if (args[0] === "list") {
        const first: unknown[] = [memoryRecord("m1", memoryTexts[world.phase]), memoryRecord("m2", "Small pull requests")];
        if (world.malformed) first.splice(1, 0, { id: "m3", content: 7 });
        const next = [memoryRecord("m4", memoryPage)];
        // The next page at the shown offset; a read of two pages' length reaches it too.
        const all = args.includes("--offset") ? next : args[args.indexOf("--limit") + 1] === "400" ? [...first, ...next] : first;
        const rows = args.includes("--scope") ? [memoryRecord("m5", memoryGlobal)] : all;
        return world.read(() => written(rows));
      }
      if (args[0] === "stats") return printed(memoryStats);
      if (args[0] === "get") return written(memoryRecord("m2", "Small pull requests"));
      return printed([]);
    });
  },
  render: () => (
    <ViewShell>
      <MemoryView />
    </ViewShell>
  ),
  // All: the list is read entry by entry (the review queue is checked whole).
  ready: async () => {
    fireEvent.click(screen.getByRole("button", { name: "All" }));
  },
  shows: memoryTexts,
  refresh: async (world) => {
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await world.settle();
  },
  note: /memory list refresh failed/,
  typed: async () => {
    fireEvent.click(screen.getByRole("button", { name: "New memory" }));
    const content = screen.getByPlaceholderText("The insight to remember…");
    fireEvent.change(content, { target: { value: "Half-typed insight" } });
    return content;
  },
  malformed: "1 memory could not be read",
  change: {
    apply: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: /^Global/ }));
      await world.settle();
    },
    shows: memoryGlobal,
  },
  more: {
    apply: async (world) => {
      fireEvent.click(screen.getByRole("button", { name: "Load 200 more" }));
      await world.settle();
    },
    shows: memoryPage,
    failure: /^memory list failed, /,
  },
  opens: async (world) => {
    fireEvent.click(screen.getByText("Small pull requests"));
    await world.settle();
    return screen.getByRole("button", { name: "Close detail" });
  },
};

const ideaPrompts = { before: "Cache the context list", after: "Quarantine the flaky test" };
const ideaGlobal = "Share one lint config";
// Fixed ids, so that a refresh with the same answers is the same ideas.
const ideaIds = {
  before: "1dea0000-0000-4000-8000-00000000b001",
  after: "1dea0000-0000-4000-8000-00000000a001",
  stale: "1dea0000-0000-4000-8000-00000000c001",
  global: "1dea0000-0000-4000-8000-00000000d001",
};

export const ideas: ViewReadsRow = {
  view: "Ideas",
  script: (world) => {
    vi.stubGlobal("fetch", vi.fn(async () => jsonResponse(404, { error: "no" })));
    world.fake.on("project", () => printed([]));
    world.fake.on("sequence", () => written([]));
    world.fake.on("ideas", ({ args }) => {
      if (args[0] !== "list") return printed({});
      if (args.includes("--scope")) return world.read(() => written([makeIdea({ id: ideaIds.global, prompt: ideaGlobal })]));
      const rows: unknown[] = [makeIdea({ id: ideaIds[world.phase], prompt: ideaPrompts[world.phase] }), makeIdea({ id: ideaIds.stale, prompt: "Name the stale branches" })];
      if (world.malformed) rows.push({ ...makeIdea({ prompt: "An idea without its files" }), files: undefined });
      return world.read(() => written(rows));
    });
  },
  render: () => (
    <ViewShell>
      <IdeasView />
    </ViewShell>
  ),
  shows: ideaPrompts,
  // The live refresh's 7 s tick.
  refresh: (world) => world.advance(liveRefreshIntervalMs),
  note: /ideas list failed, .* \(showing the last good list\)/,
  typed: async () => {
    fireEvent.click(screen.getByRole("button", { name: "New idea" }));
    const prompt = screen.getByPlaceholderText("Enter the idea…");
    fireEvent.change(prompt, { target: { value: "Half-typed idea" } });
    return prompt;
  },
  malformed: "1 idea could not be read",
  change: {
    apply: async (world) => {
      fireEvent.change(screen.getByLabelText("Project"), { target: { value: "global" } });
      await world.settle();
    },
    shows: ideaGlobal,
  },
};

const documentTitles = { before: "Alpha notes", after: "Beta decisions" };
const librarySearched = "Rollback runbook";
export const library: ViewReadsRow = {
  view: "Library",
  script: (world) => {
    world.fake.on("project", () => printed([]));
    world.fake.on("library", ({ args }) => {
      if (args[0] === "search")
        return world.read(() => written([{ ...makeDocument("d4", librarySearched), score: 0.9, rank: 1, distance: null, snippet: "rollback steps", sectionPath: [] }]));
      if (args[0] === "get") return written({ ...makeDocument(args[1] ?? "", "Gamma rules"), body: "# Gamma rules\n\nOne rule per line." });
      if (args[0] !== "list") return { code: 2, stderr: "unexpected" };
      const rows: unknown[] = [makeDocument("d1", documentTitles[world.phase]), makeDocument("d2", "Gamma rules")];
      if (world.malformed) rows.push({ id: "d3", title: null });
      return world.read(() => written(rows));
    });
  },
  render: () => (
    <ViewShell>
      <LibraryView />
    </ViewShell>
  ),
  shows: documentTitles,
  refresh: async (world) => {
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await world.settle();
  },
  note: /library list failed, .*; showing the last good read/,
  typed: async () => {
    fireEvent.click(screen.getByRole("button", { name: "New document" }));
    const title = screen.getByPlaceholderText("Document title");
    fireEvent.change(title, { target: { value: "Half-typed title" } });
    return title;
  },
  malformed: "1 document could not be read",
  change: {
    apply: async (world) => {
      fireEvent.change(screen.getByLabelText("Search documents"), { target: { value: "rollback" } });
      await world.advance(1_000);
    },
    shows: librarySearched,
  },
};

const projectNames = { before: "Harbour", after: "Lighthouse" };
const projectInTeam = "Atlas console";
// Two contexts, so that choosing one is a change of what the list reads.
const projectContexts = async (): Promise<Result<ContextEntry[]>> =>
  ok([
    { tenantId: "p", tenantName: null, default: true, personal: true },
    { tenantId: "t", tenantName: "Atlas", default: false, role: "admin" },
  ]);
const projectRecord = (id: string, name: string) => ({ id, name, slug: name.toLowerCase(), root: `/src/${name.toLowerCase()}`, codeIndexable: true });

// The project list keeps its whole-report check: "A Project whose gitRemote is a number fails the list guard and with it the whole list."
export const projects: ViewReadsRow = {
  view: "Projects",
  script: (world) => {
    // One context chosen, so that each list is one read; choosing the other is the change.
    window.localStorage.setItem(contextFilterKey, "p");
    world.fake.on("project", ({ args, contextId }) =>
      args[0] !== "list"
        ? printed([])
        : contextId === "t"
          ? // The team's list read for the share offers, beside the chosen context's, is not the view's list.
            window.localStorage.getItem(contextFilterKey) === "t"
            ? world.read(() => printed([projectRecord("p9", projectInTeam)]))
            : printed([projectRecord("p9", projectInTeam)])
          : world.read(() => printed([projectRecord("p1", projectNames[world.phase]), projectRecord("p2", "Quay")])),
    );
    world.fake.on("library", () => ({ code: 2, stderr: "unexpected" }));
  },
  render: () => (
    <ViewShell>
      <ContextDirectoryProvider read={projectContexts}>
        <ProjectsView />
      </ContextDirectoryProvider>
    </ViewShell>
  ),
  shows: projectNames,
  refresh: async (world) => {
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    await world.settle();
  },
  note: /project list refresh failed/,
  typed: async (world) => {
    fireEvent.click(screen.getByText("Quay"));
    await world.settle();
    const name = screen.getByPlaceholderText("Acme Platform");
    fireEvent.change(name, { target: { value: "Quay, renamed half-way" } });
    return name;
  },
  change: {
    apply: async (world) => {
      fireEvent.change(screen.getByLabelText("Context"), { target: { value: "t" } });
      await world.settle();
    },
    shows: projectInTeam,
  },
};

// ---- Brain, Code Index, Settings (the re-show table's: none of them keeps its data through a failed read) ----

export const brain: ViewReadsRow = {
  view: "Brain",
  script: (world) => {
    world.fake.on("project", () => printed([]));
    world.fake.on("brain", () => world.read(() => written(world.phase === "before" ? brainResult : { ...brainResult, partial: false, errors: [] })));
    world.fake.on("memory", () => written(brainMemory));
  },
  render: () => (
    <ViewShell>
      <BrainView />
    </ViewShell>
  ),
  // A search, its answer in.
  ready: async (world) => {
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "board" } });
    await world.advance(searchDebounceMs);
  },
  shows: { before: "partial result, 2 sources skipped", after: brainMemory.content },
  // The search reads only when its query changes: a refresh is time going by, with nothing read.
  refresh: (world) => world.advance(liveRefreshIntervalMs),
  note: /^brain search failed, /,
  // Typing into the search box afterwards is a new search, and a new search closes the hit.
  opens: async (world) => {
    fireEvent.click(screen.getByTitle("Open detail"));
    await world.settle();
    return screen.getByText(brainMemory.content, { selector: "pre" });
  },
};

// Each load shows the loading line in the table's place, as the screen says.
// Two contexts, so that the view offers the context select.
export const codeIndex: ViewReadsRow = {
  view: "Code Index",
  script: (world) => {
    world.fake.on("project", () => world.read(() => printed(indexProjects)));
    world.fake.on("code-index", ({ args }) => (args[0] === "status" ? world.read(() => printed(indexStatuses)) : printed({})));
  },
  render: () => (
    <ViewShell>
      <ContextDirectoryProvider read={projectContexts}>
        <CodeIndexView />
      </ContextDirectoryProvider>
    </ViewShell>
  ),
  shows: { before: "Board", after: "Board" },
  refresh: pressed("Refresh"),
  note: /^project list failed, /,
};

const settingsUsageReads: UsageReads = {
  getUsage: async () => ok([]),
  getConfig: async () => ok(defaultUsageConfig),
  getDispatchSettings: async () => ok({}),
};

// Each load shows a placeholder table, then the apps that answered.
export const settings: ViewReadsRow = {
  view: "Settings",
  script: (world) => {
    for (const app of settingsApps) world.fake.on(app, ({ args }) => (args[1] === "set" ? settingsAnswer(app, args) : world.read(() => settingsAnswer(app, args))));
  },
  render: () => (
    <ViewShell>
      <UsageStatusProvider reads={settingsUsageReads}>
        <SettingsView />
      </UsageStatusProvider>
    </ViewShell>
  ),
  shows: { before: "Concurrent workers", after: "Concurrent workers" },
  refresh: pressed("Refresh"),
  note: /^dispatch settings failed to load, /,
  opens: async (world) => {
    fireEvent.click(screen.getByText("Concurrent workers"));
    await world.settle();
    return screen.getByLabelText("Concurrent workers");
  },
};
