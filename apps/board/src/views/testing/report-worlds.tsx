// The malformed-report table's own worlds: a view world with the report the
// row spoils answered, and what brings that report onto the screen.
import { fireEvent, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { failWith, ok } from "../../bridge/result";
import { ContextDirectoryProvider } from "../../contexts/ContextDirectoryProvider";
import { readContextDirectory } from "../../contexts/directory";
import type { DispatchHealth } from "../../daemons/dispatch-types";
import { JobQuestions } from "../../forms/JobQuestions";
import { DeputyChatProvider, type DeputyChatDeps } from "../../services/deputy/chat";
import { deputyChatContext } from "../../services/deputy/client";
import { ForemanStatusProvider } from "../../services/foreman/status";
import { cliRunner } from "../../services/runner";
import { printed, written, type ScriptedRun } from "../../services/testing/fake-runner";
import { forgetProviderReads } from "../../services/workers/hooks";
import { DeputyView } from "../deputy/DeputyView";
import { DevToolsView } from "../dev-tools/DevToolsView";
import { ProjectsView } from "../projects/ProjectsView";
import type { SequenceSpec } from "../../services/sequence/records";
import { SequenceInputForm } from "../sequence/SequenceInputForm";
import { WorkerMessageBox } from "../sequence/WorkerMessageBox";
import { confirmPauseMs } from "../../ui/ConfirmButton";
import { makeIdea } from "../ideas/test-ideas";
import { ViewShell, type ReadsWorld, type ViewReadsRow } from "./view-reads";
import * as worlds from "./view-worlds";

const settled = async (world: ReadsWorld, act: () => void) => {
  act();
  await world.settle();
};
const click = (name: string | RegExp) => (world: ReadsWorld) => settled(world, () => fireEvent.click(screen.getByRole("button", { name })));

/** After `ready`: a click on the first text that shows this, where the spoiled report still has it. */
export const opening =
  (text: string | RegExp, ready?: (world: ReadsWorld) => Promise<void>) =>
  async (world: ReadsWorld) => {
    await ready?.(world);
    await world.settle();
    const row = screen.queryAllByText(text)[0];
    if (row !== undefined) fireEvent.click(row);
    await world.settle();
  };

// ---- Ideas: the grouping modes ----

const groupedIdea = { ...makeIdea({ id: "1dea0000-0000-4000-8000-00000000b001", prompt: "Cache the context list" }), owner: "apps/board" };
const subsystemsReport = {
  generatedAt: "2026-12-16T00:00:00Z",
  total: 1,
  churn: { rootsResolved: 1, rootsFailed: 0, firstError: null },
  subsystems: [{ owner: "apps/board", total: 1, byDrift: { unattributed: 0, unchecked: 0, deleted: 0, moved: 0, standing: 1 }, ideaIds: [groupedIdea.id] }],
  ideas: [{ ...groupedIdea, driftState: "standing" }],
};
const categoriesReport = {
  generatedAt: "2026-12-16T00:00:00Z",
  total: 1,
  classified: 1,
  staleness: { stale: false, unclassified: 0, unruled: 0, share: 0, threshold: 0.2 },
  categories: [{ pseudo: false, slug: "speed", name: "Speed", description: "Faster reads", size: 1, ideaIds: [groupedIdea.id], owners: [{ owner: "apps/board", count: 1 }] }],
  ideas: [groupedIdea],
};

export const ideasGrouped: ViewReadsRow = {
  ...worlds.ideas,
  view: "Ideas, grouped",
  script: (world) => {
    worlds.ideas.script(world);
    world.fake.around("ideas", (call, next) =>
      call.args[0] === "subsystems" ? written(subsystemsReport) : call.args[0] === "categories" ? written(categoriesReport) : next(call),
    );
  },
};
/** The grouping mode chosen and its first group opened. */
export const grouped = (mode: "Subsystem" | "Category", group: string) => opening(group, click(mode));

// ---- Memory: the review queue, its conflicts, a fetched record, recall ----

const memoryRecord = (id: string, content: string, status = "approved") => ({
  id,
  content,
  sourceType: "note",
  status,
  scope: "global",
  projectId: null,
  tags: ["ci"],
  importance: 0.5,
  decayExempt: false,
  outcomeCount: 2,
  stale: null,
  deletedAt: null,
  createdAt: "2026-12-16T00:00:00Z",
  origin: { contextId: "c1", name: "Personal" },
});
const conflict = { id: "k1", relation: "contradicts", reason: "the two disagree on the hook", memory: { content: "Hooks run after CI" }, prior: { content: "Hooks run before CI" } };

export const memoryReviewing: ViewReadsRow = {
  ...worlds.memory,
  view: "Memory, reviewing",
  ready: undefined,
  script: (world) => {
    worlds.memory.script(world);
    world.fake.around("memory", (call, next) => {
      const [verb] = call.args;
      if (verb === "queue") return printed([memoryRecord("q1", "Pending rule about hooks", "pending")]);
      if (verb === "conflicts") return printed([conflict]);
      if (verb === "recall") return written([{ ...memoryRecord("r1", "Recalled rule about tags"), score: 0.8 }]);
      if (verb === "get") return written(memoryRecord(call.args[1] ?? "", "Small pull requests"));
      return next(call);
    });
  },
};

export const searchingMemories = async (world: ReadsWorld) => {
  fireEvent.change(screen.getByLabelText("Search memories"), { target: { value: "tags" } });
  await world.advance(1_000);
};

// ---- Library: a search ----

export const librarySearching = async (world: ReadsWorld) => {
  await world.settle();
  await worlds.library.change!.apply(world);
};

// ---- Dev Tools: what is in flight ----

export const devToolsQuiescence: ViewReadsRow = {
  ...worlds.foreman,
  view: "Dev Tools",
  script: (world) => {
    worlds.foreman.script(world);
    world.fake.on("orlim", ({ args }) =>
      args[0] === "update" ? printed({ quiet: false, blockers: [{ kind: "dispatch", count: 2, detail: "2 jobs running", target: "dispatch" }] }) : printed({}),
    );
  },
  render: () => (
    <ViewShell>
      <ForemanStatusProvider>
        <DevToolsView readers={{ health: async () => ok({ running: true, pid: 1, backendPid: null, admissionPaused: false, maxConcurrent: 2 } as DispatchHealth) }} />
      </ForemanStatusProvider>
    </ViewShell>
  ),
};

// ---- The context list, as the Projects view offers it ----

const contextList = [
  { tenantId: "p", tenantName: null, default: true, personal: true },
  { tenantId: "t", tenantName: "Atlas", default: false, role: "admin" },
];
const readContexts = () => readContextDirectory((app, args) => cliRunner().runCli(app, args));
export const projectsContexts: ViewReadsRow = {
  ...worlds.projects,
  view: "Projects, its contexts read",
  script: (world) => {
    worlds.projects.script(world);
    world.fake.on("orlim", ({ args }) => (args[0] === "context" ? printed(contextList) : printed({})));
  },
  render: () => (
    <ViewShell>
      <ContextDirectoryProvider read={readContexts}>
        <ProjectsView />
      </ContextDirectoryProvider>
    </ViewShell>
  ),
};

// ---- Usage: its settings ----

const usageConfig = { refreshIntervalMs: 60_000, warnAtUtilizationPct: 70, "provider.claude.header": "five_hour" };
const withUsageConfig = (row: ViewReadsRow): ViewReadsRow => ({
  ...row,
  script: (world) => {
    row.script(world);
    world.fake.around("usage", (call, next) => (call.args[0] === "settings" && call.args[1] === "get" ? printed(usageConfig) : next(call)));
  },
});
export const headerUsageConfigured = withUsageConfig(worlds.headerUsage);
export const usageConfigured = withUsageConfig(worlds.usage);

// ---- The Deputy's chat ----

const chatContext = { instanceId: "inst-1", chatSessionId: "cs1", caller: "deputy-chat", tokenFile: "/tmp/t", payload: { kind: "chat" } };
const chatDeps: DeputyChatDeps = {
  chatContext: deputyChatContext,
  client: {
    openSession: async () => ok({ sessionId: "s1", state: "live", turns: 0, resumeSessionId: null }),
    postMessage: async (id) => ok({ sessionId: id, state: "live", turns: 1, resumeSessionId: null }),
    closeSession: async (id) => ok({ sessionId: id, state: "closed", turns: 1, resumeSessionId: null }),
    // No turn comes: the stream stays open until the chat closes it.
    sessionEvents: async function* (_, signal) {
      await new Promise<void>((resolve) => signal?.addEventListener("abort", () => resolve()));
      yield* [];
    },
  },
  transition: async () => failWith("not in this world"),
  edit: async () => failWith("not in this world"),
  chatSay: async () => ok({ messageId: "m1", createdAt: "2026-12-16T00:00:00Z" }),
  chatClose: async (id) => ok({ chatSessionId: id, revoked: true as const }),
};
export const deputyChat: ViewReadsRow = {
  ...worlds.deputy,
  view: "Deputy, its chat",
  script: (world) => {
    worlds.deputy.script(world);
    world.fake.around("deputy", (call, next) => (call.args[0] === "chat-context" ? printed(chatContext) : next(call)));
  },
  render: () => (
    <ViewShell>
      <ForemanStatusProvider>
        <DeputyChatProvider deps={chatDeps}>
          <DeputyView />
        </DeputyChatProvider>
      </ForemanStatusProvider>
    </ViewShell>
  ),
};
export const openingChat = click("Open chat");

// ---- Relay: a live worker's questions and its inbox ----

const relayQuestion = {
  id: "q1",
  jobId: "j1",
  status: "open",
  expiresAt: "2026-12-16T00:10:00Z",
  askedAt: "2026-12-16T00:00:00Z",
  contract: "bare",
  questions: [{ question: "Go on?", header: "Next", multiSelect: false, options: [{ label: "Continue", description: "carry on" }, { label: "Stop", recommended: true }] }],
};
const relayMessage = { id: "rm1", jobId: "j1", kind: "instruction", body: "Use the second fixture", status: "delivered", createdAt: "2026-12-16T00:00:00Z", deliveredAt: "2026-12-16T00:00:01Z", forwardedToJobId: null };
const relayRow = (view: string, render: () => ReactElement): ViewReadsRow => ({
  view,
  script: (world) => {
    vi.setSystemTime(new Date("2026-12-16T00:05:00Z"));
    world.fake.on("relay", ({ args }) => (args[0] === "questions" ? written([relayQuestion]) : args[0] === "inbox" ? written([relayMessage]) : written(relayMessage)));
  },
  render,
  shows: { before: "", after: "" },
  refresh: (world) => world.advance(1_000),
  note: "",
});
export const jobQuestions = relayRow("a live job's questions", () => (
  <ViewShell>
    <JobQuestions jobId="j1" live />
  </ViewShell>
));
export const workerInbox = relayRow("a live worker's message box", () => (
  <ViewShell>
    <WorkerMessageBox target={{ kind: "live", jobId: "j1", stepName: "implement" }} />
  </ViewShell>
));

// ---- Directives: what a job's worker received ----

const directiveSnapshot = {
  version: 1,
  provider: "claude",
  root: "/src/harbour",
  home: "/home/op",
  layers: [{ layer: "global", files: [{ path: "/home/op/.orlim/AGENTS.md", content: "Keep pull requests small.", delivery: "native" }] }],
  claudeAppend: { maxChars: 100, originalChars: 40, truncated: false },
};
export const dispatchDirectives: ViewReadsRow = {
  ...worlds.dispatch,
  view: "Dispatch, a job's directives",
  script: (world) => {
    worlds.dispatch.script(world);
    world.fake.on("directives", () => written(directiveSnapshot));
  },
};
export const openingJob = async (world: ReadsWorld) => {
  await worlds.dispatch.typed!(world);
  await world.settle();
};

// ---- The worker forms: the doctor's checks and the model catalogue ----

const forgetting = (row: ViewReadsRow, answer: (args: readonly string[]) => ScriptedRun | undefined): ViewReadsRow => ({
  ...row,
  script: (world) => {
    forgetProviderReads();
    row.script(world);
    world.fake.around("foreman", (call, next) => answer(call.args) ?? next(call));
    world.fake.around("worker", (call, next) => (call.args[0] === "settings" ? printed({}) : next(call)));
  },
});
// A run's input with a harness field: the doctor's broken harness is offered as unavailable.
const harnessInput = { name: "review", inputJsonSchema: { type: "object", properties: { planner: { format: "harness-model", enum: ["claude", "codex"] } } } } as unknown as SequenceSpec;
export const unavailableHarness = "codex (unavailable)";
export const runInputDoctor = forgetting(
  {
    view: "a run's input form",
    script: () => {},
    render: () => (
      <ViewShell>
        <SequenceInputForm descriptor={harnessInput} onChange={() => {}} projects={[]} seedValue={{ planner: "codex" }} />
      </ViewShell>
    ),
    shows: { before: "", after: "" },
    refresh: (world) => world.advance(1_000),
    note: "",
  },
  (args) => (args[0] === "doctor" ? printed({ ok: false, checks: [{ name: "claude", ok: true, detail: "ok" }, { name: "codex", ok: false, detail: "not installed" }] }) : undefined),
);
export const catalogueModel = "sonnet-catalogue-test";
export const schedulerModels = forgetting(
  { ...worlds.schedulerList, script: (world) => (worlds.schedulerList.script(world), world.fake.on("foreman", () => printed({}))) },
  (args) => (args[0] === "models" ? printed({ providers: [{ provider: "claude", ok: true, models: [{ slug: catalogueModel }] }, { provider: "codex", ok: false, kind: "not-installed" }] }) : undefined),
);
export const newSchedule = click("New schedule");

// ---- Action answers: what a view reads of an action's report (a count, an id) ----

const pressing = (name: string | RegExp, confirmed = false) => async (world: ReadsWorld) => {
  await world.settle();
  fireEvent.click(screen.getByRole("button", { name }));
  await world.settle();
  if (!confirmed) return;
  await world.advance(confirmPauseMs);
  const confirm = screen.queryAllByRole("button").find((b) => /\?$/.test(b.textContent ?? ""));
  if (confirm !== undefined) fireEvent.click(confirm);
  await world.settle();
};
export const previewingTriage = pressing("Preview");
export const runningTriage = pressing("Triage", true);
export const sweeping = async (world: ReadsWorld) => {
  await settled(world, () => fireEvent.click(screen.getByLabelText("Select: Cache the context list")));
  await pressing("Verify")(world);
  await pressing("Start sweep")(world);
};
export const rejudging = pressing("Re-run judge", true);
export const foremanUp = pressing("Up");
export const foremanDown = pressing("Down");
export const refreshingDocs = async (world: ReadsWorld) => {
  await opening("Quay")(world);
  await pressing("Refresh docs")(world);
};
export const rememberingMemory = async (world: ReadsWorld) => {
  await pressing("New memory")(world);
  fireEvent.change(screen.getByPlaceholderText("The insight to remember…"), { target: { value: "Tag releases after the notes" } });
  await pressing("Save memory")(world);
};
export const memoryRemembering: ViewReadsRow = {
  ...worlds.memory,
  script: (world) => {
    worlds.memory.script(world);
    world.fake.around("memory", (call, next) =>
      call.args[0] === "remember" ? printed({ stored: true, memory: { id: "m9", status: "pending", origin: { contextId: "c1", name: "Personal" } } }) : next(call),
    );
  },
};
export const memoryRejudging: ViewReadsRow = {
  ...memoryReviewing,
  script: (world) => {
    memoryReviewing.script(world);
    world.fake.around("memory", (call, next) =>
      call.args[0] === "rejudge"
        ? printed({ dryRun: false, scanned: 3, approved: 1, rejected: 1, stillPending: 1, failed: 0, conflicts: { scanned: 1, superseded: 1, ties: 0, kept: 0, failed: 0, unavailable: 0 } })
        : next(call),
    );
  },
};
export const foremanActing: ViewReadsRow = {
  ...worlds.foreman,
  script: (world) => {
    worlds.foreman.script(world);
    world.fake.around("foreman", (call, next) => {
      if (call.args[0] === "up") return printed({ started: ["messaging"], alreadyGreen: ["dispatch"], failed: [], skipped: [] });
      if (call.args[0] === "down") return printed({ stopped: ["messaging"], alreadyDown: [], failed: [] });
      return next(call);
    });
  },
};

// ---- Foreman: a stale supervisor restarted by hand (stop, its status polled until unloaded, start) ----

export const supervisorRestarting: ViewReadsRow = {
  ...worlds.foreman,
  view: "Foreman, a stale supervisor",
  script: (world) => {
    world.fake.on("foreman", ({ args }) =>
      args[0] === "check" ? printed({ ...foremanCheck, supervisor: { running: true, pid: 1, code: { stale: true } } }) : printed({}),
    );
    world.fake.on("orlim", ({ args }) => {
      if (args[0] !== "supervisor") return printed({});
      if (args[1] === "restart") return { code: 2, stderr: "restart by hand" };
      if (args[1] === "status") return printed({ label: "orlim-foreman-watch", loaded: false });
      return { stdout: `${args[1]} done\n` };
    });
  },
};
const foremanCheck = { overall: "green", checkedAt: "2026-12-16T00:00:00Z", services: { dispatch: { green: true, detail: "ok" } } };
export const restartingSupervisor = async (world: ReadsWorld) => {
  await world.settle();
  fireEvent.click(screen.getByTestId("supervisor-pill"));
  await world.settle();
  await world.advance(confirmPauseMs);
  fireEvent.click(screen.getByRole("button", { name: "Confirm supervisor restart" }));
  // A status still loaded is polled every second until its deadline.
  for (let s = 0; s < 32; s++) await world.advance(1_000);
};
