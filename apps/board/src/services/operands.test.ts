// Every client that puts a value from a report or from the operator where a
// program expects an id, a name or a path: a value that reads as an option is
// refused by name before anything runs, and an ordinary one reaches the program.
import { afterEach, beforeEach, expect, it } from "vitest";
import { flagRefusal, operandRefusal } from "../cli/operands";
import { brainSearch } from "./brain/client";
import { codeIndexForget, codeIndexReindex } from "./code-index/client";
import { deputyChatClose, deputyChatSay, deputyControl, deputyDecision, deputyEdit, deputyLedger, deputyStart } from "./deputy/client";
import { directivesReceived } from "./directives/snapshot";
import { dispatchHistory, dispatchListSummary } from "./dispatch/cli";
import { foremanRestart } from "./foreman/client";
import { ideasAdd, ideasDismiss, ideasList, ideasPin, ideasPromote, ideasSubsystems, ideasUnpin, ideasUpdate, ideasVerifySweep } from "./ideas/client";
import {
  exportLibraryDocument,
  getLibraryDocument,
  importLibraryDocs,
  addLibraryDocument,
  removeLibraryDocument,
  updateLibraryDocument,
} from "./library/client";
import { memoryForget, memoryGet, memoryList, memoryRecall, memoryRemember, memoryResolveConflict } from "./memory/client";
import { messagingAck, messagingAckMany, messagingExpire, messagingFindBySourceRef, messagingMarkDelivered } from "./messaging/client";
import {
  projectBind,
  projectBindings,
  projectInstallCommand,
  projectRemove,
  projectRemovePreview,
  projectShare,
  projectUpdate,
  projectAdd,
} from "./projects/client";
import { answerRelayQuestion, fetchOpenQuestions, readJobInbox, sendWorkerMessage } from "./relay/client";
import { schedulerCreate, schedulerDelete, schedulerFire, schedulerHistory, schedulerTransition, schedulerUpdate } from "./scheduler/client";
import {
  sequenceAck,
  sequenceArchive,
  sequenceCancel,
  sequenceDescribe,
  sequenceDescribeRun,
  sequenceGateBrief,
  sequenceGateForm,
  sequenceHistory,
  sequenceList,
  sequenceRePin,
  sequenceRetry,
  sequenceRun,
  sequenceRuns,
  sequenceStatus,
  sequenceUnarchive,
  sequenceUpdate,
} from "./sequence/client";
import { cloneSequence, deleteSequence, editSequence, readSequenceSource, validateSequence } from "./sequence/design";
import { settingsSet } from "./settings/client";
import { installFakeRunner, type FakeCliRunner } from "./testing/fake-runner";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

type Answer = { ok: boolean; error?: { message: string } };
type Call = (value: string) => Promise<Answer>;

const project = (projectId: string) => ({ kind: "project" as const, projectId });
const remember = { content: "c", sourceType: "note", scope: "project" as const };
const doc = { title: "T", body: "b", category: "note", format: "markdown", scope: "project" as const };

// Where the value goes: `joined` values travel comma-separated in one element;
// an `out` value is the report file, which the fake runner takes off the arguments.
const clients: [string, Call, { joined?: boolean; out?: boolean }?][] = [
  ["sequence archive, beside an ordinary run", (v) => sequenceArchive(["r1", v])],
  ["sequence unarchive", (v) => sequenceUnarchive([v])],
  ["sequence status", (v) => sequenceStatus(v)],
  ["sequence cancel", (v) => sequenceCancel(v)],
  ["sequence retry", (v) => sequenceRetry(v, true)],
  ["sequence update", (v) => sequenceUpdate(v, { title: "t" })],
  ["sequence re-pin", (v) => sequenceRePin(v)],
  ["sequence describe", (v) => sequenceDescribe(v)],
  ["sequence describe --run", (v) => sequenceDescribeRun("s", v)],
  ["sequence run: the name", (v) => sequenceRun(v, {}, null)],
  ["sequence run: the project", (v) => sequenceRun("s", {}, { project: v })],
  ["sequence run: the working folder", (v) => sequenceRun("s", {}, { workingDir: v })],
  ["sequence runs: the project filter", (v) => sequenceRuns({ projects: [v], limit: 5 }), { joined: true }],
  ["sequence runs: the context", (v) => sequenceRuns({ contextId: v, limit: 5 })],
  ["sequence list: the project", (v) => sequenceList({ project: v })],
  ["sequence history", (v) => sequenceHistory({ since: "2026-01-01T00:00:00Z", projectId: v })],
  ["sequence ack: the gate", (v) => sequenceAck(v, {})],
  ["sequence ack: the step run", (v) => sequenceAck("g1", {}, { stepRunId: v })],
  ["sequence gate-form", (v) => sequenceGateForm(v)],
  ["sequence gate-brief", (v) => sequenceGateBrief(v)],
  ["sequence source", (v) => readSequenceSource(v, { kind: "global" })],
  ["sequence edit: the project", (v) => editSequence("s", project(v), "x")],
  ["sequence clone: the new name", (v) => cloneSequence("s", v, { kind: "global" }, "d")],
  ["sequence delete", (v) => deleteSequence(v, { kind: "global" })],
  ["sequence validate: the base folder", (v) => validateSequence("x", v)],
  ["messaging ack", (v) => messagingAck(v)],
  ["messaging ack of several", (v) => messagingAckMany(["m1", v]), { joined: true }],
  ["messaging mark-delivered", (v) => messagingMarkDelivered(v)],
  ["messaging expire", (v) => messagingExpire(v)],
  ["messaging find-by-source-ref", (v) => messagingFindBySourceRef({ sourceApp: v, sourceRef: "x" })],
  ["relay questions", (v) => fetchOpenQuestions(v)],
  ["relay answer", (v) => answerRelayQuestion(v, [[0]])],
  ["relay send-message", (v) => sendWorkerMessage(v, "hello")],
  ["relay inbox", (v) => readJobInbox(v)],
  ["library get", (v) => getLibraryDocument(v)],
  ["library remove", (v) => removeLibraryDocument(v)],
  ["library update", (v) => updateLibraryDocument(v, { title: "t" })],
  ["library export: the file", (v) => exportLibraryDocument({ id: "d1", title: "T" }, async () => v), { out: true }],
  ["library import: the root", (v) => importLibraryDocs({ projectId: "p1", root: v })],
  ["library add: the project", (v) => addLibraryDocument({ ...doc, projectId: v })],
  ["memory get", (v) => memoryGet(v)],
  ["memory forget", (v) => memoryForget(v)],
  ["memory resolve-conflict", (v) => memoryResolveConflict(v, "new")],
  ["memory list: the project", (v) => memoryList({ filter: { scope: "project", projectId: v } })],
  ["memory recall: the project", (v) => memoryRecall({ query: "q", filter: { scope: "project", projectId: v } })],
  ["memory remember: the project", (v) => memoryRemember({ ...remember, projectId: v })],
  ["ideas update", (v) => ideasUpdate(v, { prompt: "p" })],
  ["ideas dismiss", (v) => ideasDismiss(v)],
  ["ideas pin", (v) => ideasPin(v)],
  ["ideas unpin", (v) => ideasUnpin(v)],
  ["ideas promote", (v) => ideasPromote(v)],
  ["ideas add: a file", (v) => ideasAdd({ prompt: "p", kind: "feature", scope: "global", files: ["a.ts", v] }), { joined: true }],
  ["ideas list: the project", (v) => ideasList({ project: v })],
  ["ideas subsystems: the project", (v) => ideasSubsystems({ project: v })],
  ["ideas verify-sweep", (v) => ideasVerifySweep(["i1", v]), { joined: true }],
  ["scheduler history", (v) => schedulerHistory(v)],
  ["scheduler pause", (v) => schedulerTransition("pause", v)],
  ["scheduler fire", (v) => schedulerFire(v)],
  ["scheduler delete", (v) => schedulerDelete(v)],
  ["scheduler update", (v) => schedulerUpdate(v, { priority: 1 })],
  [
    "scheduler schedule: the sequence",
    (v) => schedulerCreate({ trigger: { kind: "interval", every: "1h" }, task: { kind: "sequence-start", sequence: v, input: "{}" } }),
  ],
  ["project bindings", (v) => projectBindings(v)],
  ["project bind: the root", (v) => projectBind({ projectId: "p1", root: v })],
  ["project add: the root", (v) => projectAdd({ name: "n", root: v })],
  ["project update", (v) => projectUpdate(v, { name: "n" })],
  ["project remove --dry-run", (v) => projectRemovePreview(v)],
  ["project remove", (v) => projectRemove(v)],
  ["project install-command", (v) => projectInstallCommand(v, { kind: "detect" })],
  ["project share: the team", (v) => projectShare({ projectId: "p1", teamId: v })],
  ["code-index reindex: the root", (v) => codeIndexReindex({ projectId: "p1", root: v, full: false })],
  ["code-index forget", (v) => codeIndexForget(v)],
  ["brain search: the project", (v) => brainSearch({ query: "q", projectId: v })],
  ["deputy ledger", (v) => deputyLedger(v)],
  ["deputy decision", (v) => deputyDecision(v)],
  ["deputy start: the project", (v) => deputyStart({ project: v, goal: "g", instructions: "", charterArgs: [] })],
  ["deputy edit", (v) => deputyEdit(v, { goal: "g" })],
  ["deputy pause", (v) => deputyControl("pause", v)],
  ["deputy chat-say", (v) => deputyChatSay(v, "hi")],
  ["deputy chat-close", (v) => deputyChatClose(v)],
  ["dispatch list: the caller", (v) => dispatchListSummary({ caller: v })],
  ["dispatch history: the caller", (v) => dispatchHistory({ since: "2026-01-01T00:00:00Z", caller: v })],
  ["directives received", (v) => directivesReceived(v)],
  ["foreman restart", (v) => foremanRestart(v)],
];

const hostile = ["--out=$HOME/victim-rc", "--ids=a,b", "-x"];

it.each(clients)("%s: an option-like value is refused by name and nothing runs", async (_, call) => {
  for (const value of hostile) {
    const answer = await call(value);
    expect(answer.ok).toBe(false);
    expect(answer.error?.message).toContain(JSON.stringify(value));
    expect(answer.error?.message).toContain("would be read as an option");
  }
  expect(fake.calls).toEqual([]);
});

it.each(clients)("%s: an ordinary value reaches the program", async (_, call, where = {}) => {
  await call("ordinary.v1");
  expect(fake.calls).toHaveLength(1);
  if (where.out) return expect(fake.calls[0]?.out).toBe(true);
  const args = fake.calls[0]?.args ?? [];
  const reached = where.joined ? args.some((a) => a.split(",").includes("ordinary.v1")) : args.includes("ordinary.v1");
  expect(reached, args.join(" ")).toBe(true);
});

it.each(clients.filter(([, , where]) => where?.joined))("%s: a value holding a comma is refused", async (_, call) => {
  const answer = await call("m2,m3");
  expect(answer.error?.message).toContain('"m2,m3"');
  expect(fake.calls).toEqual([]);
});

it.each<[string[], string | null]>([
  [["--defaultTtlHours", "--max-ttl", "--a.b_c"], null],
  [["--defaultTtlHours;touch${IFS}marker;#"], '"--defaultTtlHours;touch${IFS}marker;#"'],
  [["--out=/tmp/x"], '"--out=/tmp/x"'],
  [["-x"], '"-x"'],
  [["name"], '"name"'],
  [["--"], '"--"'],
])("a setting's option %j", async (flags, named) => {
  const text = flagRefusal(flags);
  if (named === null) expect(text).toBeNull();
  else expect(text).toContain(named);
});

it("settings set runs nothing for an option a schema names wrongly", async () => {
  const descriptor = { key: "k", flag: "--k;touch${IFS}m;#", label: "K", type: "string" } as const;
  const answer = await settingsSet("messaging", [{ descriptor, value: "v" } as never]);
  expect(answer.ok).toBe(false);
  expect(fake.calls).toEqual([]);
});

it("a dash inside a value, an empty or an absent value is not refused", () => {
  expect(operandRefusal({ "run id": ["", null, undefined, "r-1", "a-"] })).toBeNull();
});
