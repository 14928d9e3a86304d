// Every report the board reads, spoiled: what its guard accepts renders in its
// region without failing and without "NaN", "undefined", "null" or
// "[object Object]"; what it refuses shows the region's failure text.
import { isArrayOf, isObject, type Guard } from "../bridge/guards";
import { isChatContext, isDeputyLedger, isDeputyStatus } from "../services/deputy/records";
import { isFullLibraryDocument, isLibraryImportReport } from "../services/library/report";
import { isMemoryStats, isRejudgeReport, isRememberAnswer, toMemoryRecord } from "../services/memory/report";
import { isForemanReport } from "../services/foreman/report";
import { isMessage } from "../services/messaging/message";
import { isSchedule, isScheduleFire } from "../services/scheduler/client";
import { isSequenceRun, isSequenceSpec } from "../services/sequence/records";
import { isUsageSnapshot } from "../services/usage/meters";
import { isProject } from "../services/projects/client";
import { isBrainSearchResult } from "../services/brain/client";
import { isCodeIndexStatus } from "../services/code-index/client";
import { isDispatchHistory, isDispatchStats, isJobListSummary } from "../services/dispatch/cli";
import { isRunListSummary, isSequenceHistory } from "../services/sequence/client";
import { isDispatchHealth, isDispatchJob } from "../daemons/dispatch-types";
import { malformedReportTable, type ReportRow } from "./testing/malformed-reports";
import type { Mutation } from "./testing/mutations";
import { written } from "../services/testing/fake-runner";
import { brainResult } from "./brain/test-search";
import type { ViewReadsRow } from "./testing/view-reads";
import * as worlds from "./testing/view-worlds";
import * as reportWorlds from "./testing/report-worlds";
import { categoriesReportGuard, isTriageReport, isVerifySweepReport, subsystemsReportGuard, type GroupingReportGuard } from "../services/ideas/records";
import { isQuiescence } from "../services/quiescence/client";
import { isContextEntry } from "../contexts/directory";
import { isRelayMessage, isRelayQuestion } from "../services/relay/client";
import { isDirectiveSnapshot } from "../services/directives/snapshot";
import { isDoctorReport, isForemanDownResult, isForemanUpResult, isModelCatalogue } from "../services/foreman/client";
import { isSupervisorStatus } from "../services/foreman/supervisor";
import * as actionWorlds from "./testing/action-worlds";

vi.setConfig({ testTimeout: 60_000 });

const listOf =
  <T,>(guard: Guard<T>) =>
  (v: unknown) =>
    isArrayOf(v, guard);
/** A list read entry by entry: any list is taken in, its malformed entries left out and counted. */
const anyList = (v: unknown) => Array.isArray(v);
/** A program's report, by its first argument. */
const verb = (app: string, first: string) => ({ app, args: (a: readonly string[]) => a[0] === first });
/** The failure a refused report shows: the report's label, then "printed …" (its stdout) or "failed, …" (its --out file). */
const refusal = (label: string) => new RegExp(`${label} (printed|failed)`);

// The Brain's world with a code file among the hits, opened in its panel.
const brainWithCode: ViewReadsRow = {
  ...worlds.brain,
  script: (world) => {
    worlds.brain.script(world);
    const code = [{ id: "c1", filePath: "apps/board/src/main.tsx", language: "typescript", exports: [{ kind: "function", name: "boardRoot" }] }];
    world.fake.on("brain", () => written({ ...brainResult, code }));
  },
};

// A null meter, a meter without its utilization or its label, a label that is an object.
const meterExamples: Mutation[][] = [
  [{ path: [0, "meters", 0], kind: "null" }],
  [{ path: [0, "meters", 0, "utilization"], kind: "remove" }],
  [{ path: [0, "meters", 0, "label"], kind: "remove" }],
  [{ path: [0, "meters", 0, "label"], kind: "object" }],
];

const rows: ReportRow[] = [
  {
    report: "usage get",
    from: verb("usage", "get"),
    guard: listOf(isUsageSnapshot),
    region: "the header's usage chips",
    world: worlds.headerUsage,
    refused: "usage: unavailable",
    examples: meterExamples,
  },
  {
    report: "usage get",
    from: verb("usage", "get"),
    guard: listOf(isUsageSnapshot),
    region: "Usage",
    world: worlds.usage,
    refused: /usage get printed an unrecognised report|usage get printed no usable output/,
    examples: meterExamples,
  },
  { report: "foreman check", from: verb("foreman", "check"), guard: isForemanReport, region: "the header's status line", world: worlds.headerLine, refused: "Foreman check failed" },
  { report: "foreman check", from: verb("foreman", "check"), guard: isForemanReport, region: "Foreman", world: worlds.foreman, refused: refusal("foreman check") },
  { report: "deputy status", from: verb("deputy", "status"), guard: isDeputyStatus, region: "Deputy", world: worlds.deputy, refused: refusal("deputy status") },
  { report: "messaging list", from: verb("messaging", "list"), guard: listOf(isMessage), region: "Messaging", world: worlds.messaging, refused: refusal("messaging list") },
  { report: "scheduler list", from: verb("scheduler", "list"), guard: listOf(isSchedule), region: "Scheduler", world: worlds.schedulerList, refused: refusal("scheduler list"), examples: [[{ path: [0, "label"], kind: "object" }]] },
  { report: "scheduler history", from: verb("scheduler", "history"), guard: listOf(isScheduleFire), region: "a schedule's history", world: worlds.schedulerHistory, refused: refusal("scheduler history") },
  { report: "sequence runs", from: { app: "sequence", args: (a) => a[0] === "runs" && !a.includes("--summary") }, guard: anyList, region: "Sequence", world: worlds.sequence, refused: refusal("sequence runs"), examples: [[{ path: [0, "sequenceVersion"], kind: "object" }]] },
  { report: "sequence list", from: verb("sequence", "list"), guard: listOf(isSequenceSpec), region: "Sequence Design", world: worlds.sequenceDesign, refused: refusal("sequence list") },
  { report: "memory list", from: verb("memory", "list"), guard: anyList, region: "Memory", world: worlds.memory, refused: refusal("memory list") },
  {
    report: "ideas list",
    from: verb("ideas", "list"),
    guard: anyList,
    region: "Ideas",
    world: worlds.ideas,
    refused: refusal("ideas list"),
    examples: [[{ path: [0, "mergedInto"], kind: "huge number" }], [{ path: [0, "triageState"], kind: "object" }]],
  },
  { report: "library list", from: verb("library", "list"), guard: anyList, region: "Library", world: worlds.library, refused: refusal("library list") },
  { report: "project list", from: verb("project", "list"), guard: listOf(isProject), region: "Projects", world: worlds.projects, refused: refusal("project list") },
  {
    report: "brain search",
    from: verb("brain", "search"),
    guard: isBrainSearchResult,
    region: "Brain",
    world: worlds.brain,
    refused: refusal("brain search"),
    examples: [[{ path: ["ranked", 0, "scope"], kind: "object" }], [{ path: ["ranked", 0, "sectionPath"], kind: "list" }]],
  },
  {
    report: "brain search",
    from: verb("brain", "search"),
    guard: isBrainSearchResult,
    region: "a code file's panel",
    world: brainWithCode,
    refused: refusal("brain search"),
    shows: reportWorlds.opening("apps/board/src/main.tsx", worlds.brain.ready),
    examples: [[{ path: ["code", 0, "filePath"], kind: "object" }], [{ path: ["code", 0, "exports", 0, "name"], kind: "object" }]],
  },
  { report: "code-index status", from: verb("code-index", "status"), guard: listOf(isCodeIndexStatus), region: "Code Index", world: worlds.codeIndex, refused: refusal("code-index status") },
  { report: "project list", from: verb("project", "list"), guard: listOf(isProject), region: "Code Index", world: worlds.codeIndex, refused: refusal("project list") },
  { report: "dispatch GET /jobs", from: { daemon: /\/jobs\?|\/jobs$/ }, guard: listOf(isDispatchJob), region: "Dispatch", world: worlds.dispatchDaemon, refused: refusal("dispatch list"), examples: [[{ path: [0, "caller"], kind: "object" }], [{ path: [0, "queuedAt"], kind: "number" }]] },
  { report: "dispatch GET /health", from: { daemon: /\/health$/ }, guard: isDispatchHealth, region: "Dispatch", world: worlds.dispatchDaemon, refused: "daemon down" },
  { report: "dispatch list --summary", from: verb("dispatch", "list"), guard: isJobListSummary, region: "Dispatch", world: worlds.dispatchDaemon, refused: { without: "matching" } },
  { report: "dispatch stats", from: verb("dispatch", "stats"), guard: isDispatchStats, region: "Dispatch", world: worlds.dispatchDaemon, refused: { without: "slots" } },
  { report: "dispatch history", from: verb("dispatch", "history"), guard: isDispatchHistory, region: "Dispatch", world: worlds.dispatchDaemon, refused: "reliability unavailable" },
  { report: "sequence history", from: verb("sequence", "history"), guard: isSequenceHistory, region: "Dispatch", world: worlds.dispatchDaemon, refused: "repeats unavailable" },
  { report: "sequence runs --summary", from: { app: "sequence", args: (a) => a[0] === "runs" && a.includes("--summary") }, guard: isRunListSummary, region: "Sequence", world: worlds.sequence, refused: { without: "showing 1 of" } },
  { report: "deputy ledger", from: verb("deputy", "ledger"), guard: isDeputyLedger, region: "the Deputy's ledger", world: worlds.deputy, refused: refusal("deputy ledger") },
  {
    report: "messaging list",
    from: verb("messaging", "list"),
    guard: listOf(isMessage),
    region: "a message's detail",
    world: worlds.messaging,
    refused: refusal("messaging list"),
    shows: reportWorlds.opening("Approve the release?"),
    examples: [[{ path: [0, "title"], kind: "object" }], [{ path: [0, "target", "kind"], kind: "remove" }], [{ path: [0, "createdAt"], kind: "number" }]],
  },
  { report: "sequence status", from: verb("sequence", "status"), guard: isSequenceRun, region: "a run's detail", world: worlds.sequence, refused: /status (printed|failed)/, shows: reportWorlds.opening("Run aaaa1111"), examples: [[{ path: ["sequenceVersion"], kind: "object" }]] },
  { report: "library get", from: verb("library", "get"), guard: isFullLibraryDocument, region: "a document's detail", world: worlds.library, refused: refusal("library get"), shows: reportWorlds.opening("Gamma rules") },
  { report: "memory stats", from: verb("memory", "stats"), guard: isMemoryStats, region: "Memory", world: worlds.memory, refused: { without: "of 3" } },
  {
    report: "dispatch settings describe",
    from: { app: "dispatch", args: (a) => a[0] === "settings" && a[1] === "describe" },
    guard: (v) => isObject(v) && Array.isArray(v.settings),
    region: "Settings",
    world: worlds.settings,
    refused: "dispatch settings failed to load",
  },
  { report: "dispatch settings get", from: { app: "dispatch", args: (a) => a[0] === "settings" && a[1] === "get" }, guard: isObject, region: "Settings", world: worlds.settings, refused: "dispatch settings failed to load" },
];

/** A grouping report's whole check: its head, then every idea. */
const wholeGrouping =
  <T extends { ideas: readonly unknown[] },>(guard: GroupingReportGuard<T>) =>
  (v: unknown) =>
    guard.head(v) && v.ideas.every(guard.idea);
const isMemory = (v: unknown) => toMemoryRecord(v) !== null;

// Reports read by the views' modes, panels and forms.
const modeRows: ReportRow[] = [
  {
    report: "ideas subsystems",
    from: verb("ideas", "subsystems"),
    guard: wholeGrouping(subsystemsReportGuard),
    region: "Ideas by subsystem",
    world: reportWorlds.ideasGrouped,
    refused: /ideas subsystems printed|failed to parse JSON/,
    shows: reportWorlds.grouped("Subsystem", "apps/board"),
    examples: [
      [{ path: ["total"], kind: "huge number" }, { path: ["subsystems", 0, "total"], kind: "huge number" }],
      [{ path: ["ideas", 0, "impact"], kind: "huge number" }],
    ],
  },
  {
    report: "ideas categories",
    from: verb("ideas", "categories"),
    guard: wholeGrouping(categoriesReportGuard),
    region: "Ideas by category",
    world: reportWorlds.ideasGrouped,
    refused: /ideas categories printed|failed to parse JSON/,
    shows: reportWorlds.grouped("Category", "Speed"),
  },
  { report: "memory queue", from: verb("memory", "queue"), guard: (v) => Array.isArray(v) && v.every(isMemory), region: "Memory's review queue", world: reportWorlds.memoryReviewing, refused: refusal("memory queue"), shows: reportWorlds.opening("Pending rule about hooks") },
  { report: "memory conflicts", from: verb("memory", "conflicts"), guard: anyList, region: "Memory's conflicts", world: reportWorlds.memoryReviewing, refused: "memory conflicts failed" },
  { report: "memory get", from: verb("memory", "get"), guard: isMemory, region: "a memory's detail", world: reportWorlds.memoryReviewing, refused: /memory get printed|memory load failed/, shows: reportWorlds.opening("Small pull requests", worlds.memory.ready) },
  { report: "memory recall", from: verb("memory", "recall"), guard: anyList, region: "Memory's search", world: reportWorlds.memoryReviewing, refused: /memory recall printed|memory search failed/, shows: reportWorlds.searchingMemories },
  { report: "library search", from: verb("library", "search"), guard: anyList, region: "Library's search", world: worlds.library, refused: refusal("library search"), shows: reportWorlds.librarySearching },
  { report: "orlim update --quiescence", from: verb("orlim", "update"), guard: isQuiescence, region: "Dev Tools", world: reportWorlds.devToolsQuiescence, refused: "could not read what is in flight" },
  { report: "orlim context list", from: verb("orlim", "context"), guard: listOf(isContextEntry), region: "the Projects view's contexts", world: reportWorlds.projectsContexts, refused: { without: "All contexts" } },
  // The settings read as far as they are readable; a report JSON cannot read leaves the defaults.
  { report: "usage settings get", from: verb("usage", "settings"), guard: () => true, region: "the header's usage chips", world: reportWorlds.headerUsageConfigured, refused: "claude" },
  { report: "usage settings get", from: verb("usage", "settings"), guard: () => true, region: "Usage", world: reportWorlds.usageConfigured, refused: "claude" },
  { report: "deputy chat-context", from: verb("deputy", "chat-context"), guard: isChatContext, region: "the Deputy's chat", world: reportWorlds.deputyChat, refused: refusal("deputy chat-context"), shows: reportWorlds.openingChat },
  { report: "relay questions", from: verb("relay", "questions"), guard: listOf(isRelayQuestion), region: "a live job's questions", world: reportWorlds.jobQuestions, refused: { without: "worker is asking" } },
  { report: "relay inbox", from: verb("relay", "inbox"), guard: listOf(isRelayMessage), region: "a live worker's message box", world: reportWorlds.workerInbox, refused: "delivery state unavailable" },
  { report: "directives received", from: verb("directives", "received"), guard: isDirectiveSnapshot, region: "a job's detail", world: reportWorlds.dispatchDirectives, refused: "No received directive snapshot is available", shows: reportWorlds.openingJob },
  { report: "foreman doctor", from: verb("foreman", "doctor"), guard: isDoctorReport, region: "a run's input form", world: reportWorlds.runInputDoctor, refused: { without: reportWorlds.unavailableHarness } },
  { report: "foreman models", from: verb("foreman", "models"), guard: isModelCatalogue, region: "a new schedule's models", world: reportWorlds.schedulerModels, refused: { without: reportWorlds.catalogueModel }, shows: reportWorlds.newSchedule },
];

// The answers of actions whose members a view shows (a count, an id in its success text).
const actionRows: ReportRow[] = [
  { report: "ideas triage --dry-run", from: { app: "ideas", args: (a) => a[0] === "triage" && a.includes("--dry-run") }, guard: isTriageReport, region: "Ideas, a triage preview", world: actionWorlds.ideasActing, refused: refusal("ideas triage"), shows: reportWorlds.previewingTriage },
  { report: "ideas triage", from: { app: "ideas", args: (a) => a[0] === "triage" && !a.includes("--dry-run") }, guard: isTriageReport, region: "Ideas, a triage", world: actionWorlds.ideasActing, refused: refusal("ideas triage"), shows: reportWorlds.runningTriage },
  { report: "ideas verify-sweep", from: verb("ideas", "verify-sweep"), guard: isVerifySweepReport, region: "Ideas, a verification sweep", world: actionWorlds.ideasActing, refused: refusal("ideas verify-sweep"), shows: reportWorlds.sweeping },
  { report: "memory rejudge", from: verb("memory", "rejudge"), guard: isRejudgeReport, region: "Memory, the judge re-run", world: reportWorlds.memoryRejudging, refused: refusal("memory rejudge"), shows: reportWorlds.rejudging },
  { report: "memory remember", from: verb("memory", "remember"), guard: isRememberAnswer, region: "Memory, a new memory", world: reportWorlds.memoryRemembering, refused: refusal("memory remember"), shows: reportWorlds.rememberingMemory },
  { report: "foreman up", from: verb("foreman", "up"), guard: isForemanUpResult, region: "Foreman, Up", world: reportWorlds.foremanActing, refused: refusal("foreman up"), shows: reportWorlds.foremanUp },
  { report: "foreman down", from: verb("foreman", "down"), guard: isForemanDownResult, region: "Foreman, Down", world: reportWorlds.foremanActing, refused: refusal("foreman down"), shows: reportWorlds.foremanDown },
  { report: "library import", from: verb("library", "import"), guard: isLibraryImportReport, region: "Projects, Refresh docs", world: actionWorlds.projectsActing, refused: refusal("library import"), shows: reportWorlds.refreshingDocs },
  {
    report: "orlim supervisor status",
    from: { app: "orlim", args: (a) => a[0] === "supervisor" && a[1] === "status" },
    guard: isSupervisorStatus,
    region: "Foreman, a supervisor restarted by hand",
    world: reportWorlds.supervisorRestarting,
    refused: refusal("orlim supervisor status"),
    shows: reportWorlds.restartingSupervisor,
    examples: [[{ path: ["loaded"], kind: "boolean" }, { path: ["label"], kind: "huge text" }]],
  },
];

malformedReportTable([...rows, ...modeRows, ...actionRows]);
