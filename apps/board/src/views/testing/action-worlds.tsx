// Worlds of the "pressed twice" table that the read tables have no use for:
// a view in the state that offers an action (no Deputy yet, a running job, a
// sequence with its source, an open draft).
import { fireEvent, screen } from "@testing-library/react";
import { jsonResponse } from "../../daemons/testing/fake-fetch";
import { printed } from "../../services/testing/fake-runner";
import { deputyInstance } from "../deputy/testing/instance";
import { AuthorWithAgentPanel } from "../sequence-design/authoring/AuthorWithAgentPanel";
import { createDraftStore } from "../sequence-design/authoring/draft-store";
import { memoryFiles } from "../sequence-design/authoring/testing/memory-files";
import { failWith, ok, type Result } from "../../bridge/result";
import type { AdmissionResult } from "../../services/dev-tools/client";
import { ForemanStatusProvider } from "../../services/foreman/status";
import type { DispatchHealth } from "../../daemons/dispatch-types";
import type { Quiescence } from "../../services/quiescence/client";
import { DevToolsView } from "../dev-tools/DevToolsView";
import { actionFailure, actionGate } from "./pressed-twice";
import { ChatTab } from "../sequence-design/authoring/ChatTab";
import { deputy, foreman, ideas, library, memory, projects, scheduleRecord, schedulerList, sequence, sequenceDesign, sequenceRun, usage } from "./view-worlds";
import { makeDocument } from "../library/test-documents";
import { written } from "../../services/testing/fake-runner";
import type { ReactElement } from "react";
import { GateAckPanel } from "../../forms/GateAckPanel";
import type { GateAction } from "../../forms/gate-model";
import { ParkedQuestions } from "../../forms/ParkedQuestions";
import type { Message } from "../../services/messaging/message";
import { WorkerMessageBox } from "../sequence/WorkerMessageBox";
import { NotificationPopover } from "../../shell-ui/status/NotificationPopover";
import { ViewShell, type ReadsWorld, type ViewReadsRow } from "./view-reads";
import { disabledTelemetry } from "../../telemetry/client";
import type { BootstrapRecord, WslProbeResult } from "../../app/wsl-bootstrap/machine";
import { recordToSave } from "../../app/wsl-bootstrap/native";
import { WslBootstrapWizard, type WslBootstrapDeps } from "../../app/wsl-bootstrap/WslBootstrapWizard";
import { ProvisionWizard, type Listen, type ProvisionWizardDeps } from "../../app/provision/ProvisionWizard";

const foremanReport = { overall: "green", checkedAt: "2026-12-16T00:00:00Z", services: {}, supervisor: { running: true, pid: 1 } };

/** No Deputy yet: the start form; once started, the status has the instance. */
export const deputyNone: ViewReadsRow = {
  ...deputy,
  view: "Deputy, no instance",
  script: (world: ReadsWorld) => {
    world.fake.on("deputy", ({ args }) => {
      if (args[0] === "status")
        return world.read(() =>
          world.phase === "before" ? { code: 67, stderr: "no deputy" } : printed({ liveGates: [], turnSpendUsd: 0, activity: null, instance: deputyInstance(), rails: [] }),
        );
      if (args[0] === "ledger") return printed({ instanceId: "inst-1", entries: [] });
      if (args[0] === "start") return printed(deputyInstance());
      return { code: 2, stderr: "unexpected" };
    });
    world.fake.on("messaging", () => printed([]));
    world.fake.on("project", () => printed([{ id: "p1", name: "Harbour", slug: "harbour", root: "/src/harbour", codeIndexable: true }]));
    world.fake.on("foreman", () => printed(foremanReport));
  },
  shows: { before: "No Deputy is running", after: "Ship the harbour release" },
  typed: undefined,
};

/** The designer on a global sequence with its source. */
export const specEditor: ViewReadsRow = {
  ...sequenceDesign,
  view: "Sequence Design, a sequence's editor",
  script: (world) => {
    sequenceDesign.script(world);
    world.fake.around("sequence", (call, next) => {
      if (call.args[0] === "source") return { out: "name: nightly-triage\nsteps: 1\n" };
      if (call.args[0] === "validate" || call.args[0] === "edit") return {};
      return next(call);
    });
  },
  ready: async (world) => {
    fireEvent.click(screen.getByText("nightly-triage"));
    await world.settle();
  },
};

/** The "Author with agent" panel on a fresh draft, its files in memory; `gatedDiscard`: a discard goes through the row's gate. */
const authorPanel = (view: string, gatedDiscard: boolean): ViewReadsRow => ({
  ...sequenceDesign,
  view,
  script: (world) => {
    vi.stubGlobal("fetch", vi.fn(async () => jsonResponse(404, { error: "no" })));
    world.fake.on("sequence", () => ({}));
  },
  render: () => {
    const files = createDraftStore(memoryFiles().deps);
    const store = gatedDiscard ? { ...files, discardDraft: (id: string) => actionGate().pass(() => files.discardDraft(id), () => failWith(actionFailure)) } : files;
    return (
      <ViewShell>
        <AuthorWithAgentPanel
          choice={{ projects: [], nameById: new Map(), contextOfProject: new Map() }}
          builtinNames={new Set()}
          store={store}
          onClose={() => undefined}
          onMutated={() => undefined}
        />
      </ViewShell>
    );
  },
  // The panel reads nothing again: time going by.
  refresh: (world) => world.advance(1_000),
});

export const authorWithAgent = authorPanel("Sequence Design, author with agent", false);
export const authorDiscarding = authorPanel("Sequence Design, author with agent, discarding", true);

/** Memory in review mode, where the judge's controls are. */
export const memoryReview: ViewReadsRow = {
  ...memory,
  view: "Memory, review",
  script: (world) => {
    memory.script(world);
    world.fake.around("memory", (call, next) => (call.args[0] === "queue" ? world.read(() => printed([])) : next(call)));
  },
  ready: undefined,
};

export const authoringJobId = "a7000000-0000-4000-8000-000000000007";
const chatText = "name: my-sequence\nsteps: 1\n";

/** The authoring chat of a draft whose last turn is still running. */
export const authoringChat: ViewReadsRow = {
  ...sequenceDesign,
  view: "Sequence Design, the authoring chat",
  script: (world) => {
    const job = { id: authoringJobId, status: "running", caller: "board", priority: 3, queuedAt: "2026-12-16T00:00:00Z" };
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: RequestInfo | URL) => {
        const url = String(input);
        if (url.includes("/logs")) return jsonResponse(200, []);
        return url.endsWith(`/jobs/${authoringJobId}`) ? jsonResponse(200, job) : jsonResponse(404, { error: "no" });
      }),
    );
    world.fake.on("sequence", () => ({}));
  },
  render: () => {
    const store = createDraftStore(memoryFiles().deps);
    const turn = { instruction: "Add a step", jobId: authoringJobId, startedAt: "2026-12-16T00:00:00Z", endedAt: null, outcome: "pending" as const, summary: "", validateError: null, before: chatText };
    const chat = {
      openSession: async () => {
        const created = await store.createDraft({ kind: "new" }, chatText);
        if (!created.ok) return created;
        await store.recordTurn(created.value.handle.id, turn);
        return ok(created.value.handle);
      },
      store,
      verdict: undefined,
      onTurnComplete: () => undefined,
    };
    return (
      <ViewShell>
        <ChatTab draft={{ name: "my-sequence", scope: { kind: "global" }, text: chatText, savedText: chatText }} onChange={() => undefined} readOnly={false} chat={chat} />
      </ViewShell>
    );
  },
  refresh: (world) => world.advance(1_000),
};

// ---- Sequence, and the gate and question panels ----

const launchSpec = { name: "notes", version: 1, entry: "draft", parallelism: "serial", steps: [{ name: "draft", kind: "worker", routes: [] }] };

/** The Sequence view whose catalogue offers a sequence to launch. */
export const sequenceLaunch: ViewReadsRow = {
  ...sequence,
  view: "Sequence, the launcher",
  script: (world) => {
    sequence.script(world);
    world.fake.around("sequence", (call, next) => {
      if (call.args[0] === "list") return printed([launchSpec]);
      if (call.args[0] === "settings") return printed({ globalWorkingDir: "/scratch" });
      if (call.args[0] === "run") return printed({ id: "r1234567-0000-4000-8000-000000000001" });
      return next(call);
    });
    world.fake.on("worker", () => printed({}));
  },
};

const detailRun = (status: string) => sequenceRun("aaaa1111", status);

/** The Sequence view with its run's detail open; the run in `status`, its read going through the world. */
export const sequenceDetail = (status: string): ViewReadsRow => ({
  ...sequence,
  view: `Sequence, a ${status} run's detail`,
  script: (world) => {
    sequence.script(world);
    world.fake.around("sequence", (call, next) => {
      if (call.args[0] === "status") return world.read(() => written(detailRun(status)));
      if (call.args[0] === "describe-run" || call.args[0] === "describe") return { code: 2, stderr: "no definition" };
      if (["cancel", "retry", "resume", "update"].includes(call.args[0]!)) return printed({ id: "aaaa1111", status });
      if (call.args[0] === "archive") return printed({ archived: 1, alreadyArchived: 0, notFound: 0, notTerminal: [] });
      return next(call);
    });
    world.fake.on("messaging", () => printed([]));
  },
  ready: async (world) => {
    fireEvent.click(screen.getByText("Run aaaa1111"));
    await world.settle();
  },
});

// The world of the panel rows below: their hosts' reads are `world.read`s of it.
let panelWorld: ReadsWorld | null = null;
const hostRead = () => panelWorld!.read(() => ({}));
const panelShows = { before: "", after: "" };
const panelRow = (view: string, script: (world: ReadsWorld) => void, render: () => ReactElement): ViewReadsRow => ({
  view,
  script: (world) => {
    panelWorld = world;
    script(world);
  },
  render,
  shows: panelShows,
  // The panel reads nothing again: time going by.
  refresh: (world) => world.advance(1_000),
  note: "",
});

const approve: GateAction = { label: "Approve", variant: "primary", payload: { approved: true } };

/** A human gate with one action; its host reads the run again after the ack. */
export const gatePanel = panelRow(
  "Sequence, a human gate",
  (world) => {
    world.fake.on("sequence", ({ args }) => {
      if (args[0] === "describe") return printed({ name: "review", steps: [{ name: "review", kind: "human" }] });
      if (args[0] === "gate-form") return printed({ runId: "r1", stepRunId: "sr-1", stepName: "review", form: null, preview: null });
      if (args[0] === "gate-brief") return printed({ runId: "r1", stepRunId: "sr-1", stepName: "review", brief: null });
      if (args[0] === "ack") return printed({ acknowledged: true });
      return printed({});
    });
  },
  () => (
    <ViewShell>
      <GateAckPanel runId="r1" sequenceName="review" projectId={null} stepName="review" stepRunId="sr-1" message={null} offeredActions={[approve]} onAcked={hostRead} />
    </ViewShell>
  ),
);

const parkMessage: Message = {
  id: "m1",
  kind: "sequence.parked",
  status: "delivered",
  target: { kind: "user" },
  sourceRef: { stepRunId: "sr-7" },
  payload: { artifacts: [{ kind: "questions", questions: [{ question: "Go on?", options: [{ label: "Continue" }, { label: "Stop", recommended: true }] }] }] },
};

/** A worker step parked on one question. */
export const parkedPanel = panelRow(
  "Sequence, a parked worker's questions",
  (world) => {
    world.fake.on("sequence", ({ args }) => (args[0] === "ack" ? printed({ acknowledged: true }) : printed({})));
  },
  () => (
    <ViewShell>
      <ParkedQuestions runId="r7" stepName="implement" stepRunId="sr-7" message={parkMessage} onAcked={hostRead} />
    </ViewShell>
  ),
);

/** The message box of a run's live worker. */
export const workerMessage = panelRow(
  "Sequence, a live worker's message box",
  (world) => {
    world.fake.on("relay", ({ args }) =>
      args[0] === "inbox"
        ? world.read(() => printed([]))
        : printed({ id: "rm1", jobId: "j1", kind: "instruction", body: "x", status: "pending", createdAt: "2026-12-16T00:00:00Z", deliveredAt: null, forwardedToJobId: null }),
    );
  },
  () => (
    <ViewShell>
      <WorkerMessageBox target={{ kind: "live", jobId: "j1", stepName: "implement" }} />
    </ViewShell>
  ),
);

const infoMessage: Message = { id: "m2", kind: "info", status: "delivered", target: { kind: "user" }, title: "Nightly build finished", createdAt: "2026-12-16T00:00:00Z" };

/** The header's bell with one info message; the unread list, read again after an acknowledgement, is the host's read. */
export const notificationBell = panelRow(
  "Notifications",
  (world) => {
    world.fake.on("messaging", () => printed([{ ...infoMessage, status: "acknowledged" }]));
  },
  () => (
    <ViewShell messaging={{ list: () => hostRead().then(() => ok([infoMessage])), markDelivered: async () => ok(null), notify: async () => {} }}>
      <NotificationPopover />
    </ViewShell>
  ),
);

// ---- Ideas ----

export const triageReport = (dryRun: boolean) => ({
  dryRun,
  llmAvailable: true,
  scanned: 2,
  partitions: 1,
  clusters: 0,
  distinct: 2,
  unavailable: 0,
  flagged: 0,
  impactsFilled: 0,
  impactsAsked: 0,
  triagedStamped: 0,
  threshold: 1,
  merges: { proposed: 0, applied: 0, skipped: 0, failed: 0 },
  axes: { impact: { unavailable: 0, dropped: 0, firstError: null }, effort: { unavailable: 0, dropped: 0, firstError: null } },
  proposedMerges: [],
  flags: [],
});

export const sweepReport = { dryRun: false, requested: 1, targets: 1, maxRuns: 4, maxIdeas: 100, firstError: null, started: [{ ideas: 1, runId: "r" }], skipped: [], dropped: [] };

/** Ideas with a failed verification run finished a minute ago, and answers for every action. */
export const ideasActing: ViewReadsRow = {
  ...ideas,
  view: "Ideas, acting",
  script: (world) => {
    ideas.script(world);
    const failedVerify = {
      id: "v0000000-0000-4000-8000-000000000009",
      sequenceName: "ideas-verify",
      status: "failed",
      title: "Verify the board",
      projectId: null,
      steps: [],
      archivedAt: null,
      finishedAt: new Date(Date.now() - 60_000).toISOString(),
    };
    world.fake.around("sequence", (call, next) => {
      if (call.args[0] === "runs") return written(call.args.includes("--archived") ? [failedVerify] : []);
      if (call.args[0] === "status") return written(failedVerify);
      if (call.args[0] === "retry") return printed({ id: failedVerify.id, status: "running" });
      if (call.args[0] === "archive") return printed({ archived: 1, alreadyArchived: 0, notFound: 0, notTerminal: [] });
      return next(call);
    });
    world.fake.around("ideas", (call, next) => {
      if (call.args[0] === "triage") return printed(triageReport(call.args.includes("--dry-run")));
      if (call.args[0] === "verify-sweep") return printed(sweepReport);
      return next(call);
    });
  },
};

// ---- Library, Projects ----

const storeReceipt = { stored: true, documentId: "d9", title: "Runbook", scope: "global", category: "note", format: "markdown", projectId: null, bodyBytes: 4 };

/** The Library with a document to open, and answers for its writes. */
export const libraryActing: ViewReadsRow = {
  ...library,
  view: "Library, acting",
  script: (world) => {
    library.script(world);
    world.fake.around("library", (call, next) => {
      const [verb, id] = call.args;
      if (verb === "get") return written({ ...makeDocument(id!, id === "d1" ? "Alpha notes" : "Gamma rules"), body: "Body text\n", sourcePath: null });
      if (verb === "export") return { out: "# Body text\n" };
      if (verb === "add" || verb === "update") return printed(storeReceipt);
      if (verb === "remove") return printed({ removed: true });
      return next(call);
    });
  },
};

/** Projects with answers for the editor's writes. */
export const projectsActing: ViewReadsRow = {
  ...projects,
  view: "Projects, acting",
  script: (world) => {
    projects.script(world);
    world.fake.around("project", (call, next) => {
      const [verb, id] = call.args;
      if (verb === "remove" && call.args.includes("--dry-run")) return printed({ id, slug: "quay", kind: "local", dryRun: true, summary: ["delete the project"] });
      if (verb === "remove") return printed({ id, slug: "quay", deleted: true, cleanup: "none" });
      return next(call);
    });
    world.fake.around("library", (call, next) => (call.args[0] === "import" ? printed({ imported: 1, updated: 0, skipped: 0, failed: 0 }) : next(call)));
  },
};

// ---- Dev Tools ----

const gated = <T,>(answer: () => T, failed: () => T) => actionGate().pass(answer, failed);

/** Dev Tools with the dispatch health read through the world and every action through the row's gate. */
export const devTools = panelRow(
  "Dev Tools",
  (world) => foreman.script(world),
  () => (
    <ViewShell>
      <ForemanStatusProvider>
      <DevToolsView
        readers={{
          health: async () => {
            await hostRead();
            return ok({ running: true, pid: 1, admissionPaused: false, maxConcurrent: 2 } as unknown as DispatchHealth);
          },
          quiescence: async () => ({ quiescent: true, blockers: [] }) as unknown as Quiescence,
        }}
        actions={{
          pause: () => gated<Result<AdmissionResult>>(() => ok({ admissionPaused: true, maxConcurrent: 2 }), () => failWith(actionFailure)),
          resume: () => gated<Result<AdmissionResult>>(() => ok({ admissionPaused: false, maxConcurrent: 2 }), () => failWith(actionFailure)),
          installShipped: (dryRun) =>
            gated(
              () => ({ code: 0, stdout: dryRun ? "would write 3 sequences" : "wrote 3 sequences", stderr: "" }),
              () => ({ code: 1, stdout: "", stderr: actionFailure }),
            ),
          rebuild: (onEvent) =>
            gated(
              () => onEvent({ kind: "close", code: 0 }),
              () => {
                onEvent({ kind: "stderr", line: actionFailure });
                onEvent({ kind: "close", code: 1 });
              },
            ),
        }}
      />
      </ForemanStatusProvider>
    </ViewShell>
  ),
);

/** Usage, refreshed as a window coming back does (the provider's own tick, minutes away, outlasts a held run). */
export const usageShown: ViewReadsRow = {
  ...usage,
  view: "Usage, shown again",
  refresh: async (world) => {
    document.dispatchEvent(new Event("visibilitychange"));
    await world.settle();
  },
};

/** The Deputy paused: its controls offer Resume. */
export const deputyPaused: ViewReadsRow = {
  ...deputy,
  view: "Deputy, paused",
  script: (world) => {
    deputy.script(world);
    world.fake.around("deputy", (call, next) =>
      call.args[0] === "status"
        ? world.read(() => printed({ liveGates: [], turnSpendUsd: 0, activity: null, instance: deputyInstance({ state: "paused" }), rails: [] }))
        : next(call),
    );
  },
};

/** The Scheduler with its schedule paused: the detail offers Resume. */
export const schedulerPaused: ViewReadsRow = {
  ...schedulerList,
  view: "Scheduler, a paused schedule",
  script: (world) => {
    schedulerList.script(world);
    world.fake.around("scheduler", (call, next) =>
      call.args[0] === "list" ? world.read(() => printed([{ ...scheduleRecord("nightly notes"), status: "paused" }])) : next(call),
    );
  },
};

// ---- The setup wizards ----

const wslProbe = (list: string): WslProbeResult => {
  const check = (text: string) => ({ code: 0, text });
  return { platform: "windows", wslExePresent: true, version: check("WSL version: 2"), status: check("Default Version: 2"), list: check(list) };
};
const setupCatalog = JSON.stringify({ kind: "setup-questions", version: 1, questions: [] });
const setupReport = JSON.stringify({ kind: "setup-report", version: 1, items: [], deferred: [] });
const quietLog: Listen = async () => () => undefined;
// A native command's failure: the call throws its text.
const refusedCall = (): never => {
  throw new Error(actionFailure);
};

/** The WSL wizard on a machine with WSL and no distro: its step installs one, through the row's gate (a
 * refusal, as the native side answers a second start while one runs, is the failed call's text); the
 * machine's re-check is the host's read. */
export const wslInstallDistro = panelRow(
  "WSL bootstrap wizard",
  () => undefined,
  () => {
    let record: BootstrapRecord | null = null;
    let installed = false;
    const deps: WslBootstrapDeps = {
      probe: () => hostRead().then(() => wslProbe(installed ? "NAME STATE VERSION\n* Ubuntu-24.04 Running 2\n" : "NAME STATE VERSION\n")),
      readRecord: async () => record,
      saveRecord: async (step, options = {}) => void (record = recordToSave(step, options)),
      installFeature: async () => undefined,
      installDistro: () => actionGate().pass(() => void (installed = true), refusedCall),
      configureDistro: async () => undefined,
      probeCapabilities: async () => null,
      authorizeDistro: async () => undefined,
      revokeSudo: async () => undefined,
      restart: async () => undefined,
      listen: quietLog,
      provision: async () => setupReport,
      questions: async () => setupCatalog,
      hasBundledCli: async () => true,
      reporter: disabledTelemetry,
      grants: { read: () => null, write: () => undefined },
    };
    return (
      <ViewShell>
        <WslBootstrapWizard problem={null} onBootstrapped={() => undefined} deps={deps} />
      </ViewShell>
    );
  },
);

/** The setup wizard with nothing to ask: "Install and set up" runs the setup through the row's gate. */
export const provisionSetup = panelRow(
  "Setup wizard",
  () => undefined,
  () => {
    const deps: ProvisionWizardDeps = {
      listen: quietLog,
      questions: async () => setupCatalog,
      provision: () => actionGate().pass(() => setupReport, refusedCall),
      reporter: disabledTelemetry,
    };
    return (
      <ViewShell>
        <ProvisionWizard deps={deps} onProvisioned={() => undefined} />
      </ViewShell>
    );
  },
);
