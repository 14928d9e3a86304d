import { deputyChatSay, deputyControl, deputyEdit, deputyStart } from "./deputy/client";
import { messagingAck, messagingAckMany } from "./messaging/client";
import { sequenceArchive, sequenceUnarchive } from "./sequence/client";
import { schedulerCreate, schedulerUpdate } from "./scheduler/client";
import { installFakeRunner, printed, type FakeCliRunner } from "./testing/fake-runner";
import { argumentRuns, maxArgumentLength, textsTooLong } from "./argument-limit";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const over = "x".repeat(maxArgumentLength + 1);
const full = "y".repeat(maxArgumentLength);
const half = "z".repeat(maxArgumentLength / 2 + 1);
const start = (goal: string, instructions: string) => deputyStart({ project: "p", goal, instructions, charterArgs: [] });
const sequenceTask = (input: string) => ({ kind: "sequence-start" as const, sequence: "code-task", input });
const hourly = { kind: "interval" as const, every: "1h" };
const limit = `the limit is ${maxArgumentLength}`;

// The operator's free texts, one call each, with the text that goes too far.
it.each<[string, () => Promise<{ ok: boolean; error?: Error }>, string]>([
  ["a chat message", () => deputyChatSay("s1", over), `The message is ${over.length} characters long; ${limit}`],
  ["a goal", () => start(over, ""), `The goal is ${over.length} characters long; ${limit}`],
  ["instructions", () => start("g", over), `The instruction text is ${over.length} characters long; ${limit}`],
  ["a goal and instructions together", () => start(half, half), `The goal and the instruction text are ${half.length * 2} characters long together; ${limit}`],
  ["an edited goal", () => deputyEdit("i1", { goal: over }), `The goal is ${over.length} characters long; ${limit}`],
  ["an edit's reason", () => deputyEdit("i1", { instructions: half, reason: half }), `The instruction text and the reason are ${half.length * 2} characters long together; ${limit}`],
  ["a pause's reason", () => deputyControl("pause", "i1", over), `The reason is ${over.length} characters long; ${limit}`],
  ["a response, from the messaging view or the ledger", () => messagingAck("m1", { answer: over }), `The response is ${over.length + 13} characters long; ${limit}`],
  ["a schedule's run input", () => schedulerCreate({ trigger: hourly, task: sequenceTask(over) }), `The run input is ${over.length} characters long; ${limit}`],
  ["a new schedule's name", () => schedulerCreate({ name: over, trigger: hourly, task: sequenceTask("{}") }), `The name is ${over.length} characters long; ${limit}`],
  ["a schedule's new name", () => schedulerUpdate("s1", { name: over }), `The name is ${over.length} characters long; ${limit}`],
])("%s over the argument limit is refused before anything runs", async (_, call, message) => {
  const answer = await call();
  expect(answer.ok ? "ran" : answer.error?.message).toBe(message);
  expect(fake.calls).toEqual([]);
});

// Texts at the limit reach the program whole, as one argument each.
it.each<[string, string, () => Promise<unknown>, string]>([
  ["deputy", "a chat message", () => deputyChatSay("s1", full), full],
  ["deputy", "a goal", () => start(full, "  "), full],
  ["deputy", "instructions", () => start("", full), full],
  ["messaging", "a response", () => messagingAck("m1", full.slice(2)), JSON.stringify(full.slice(2))],
  ["scheduler", "a run input", () => schedulerCreate({ trigger: hourly, task: sequenceTask(full) }), full],
  ["scheduler", "a name", () => schedulerUpdate("s1", { name: full }), full],
])("%s: %s at the limit runs", async (app, _, call, value) => {
  fake.answer(app, printed({}));
  await call();
  expect(fake.calls).toHaveLength(1);
  expect(fake.last()?.args.filter((arg) => arg === value)).toHaveLength(1);
});

it.each([
  [{}, null],
  [{ "the goal": undefined, "the reason": null, "the name": full }, null],
  [{ "the goal": "", "the instruction text": full }, null],
  [{ "a": "1", "b": "2", "c": full }, `A, b and c are ${maxArgumentLength + 2} characters long together; ${limit}`],
])("the texts %# together", (texts, refusal) => {
  expect(textsTooLong(texts)).toBe(refusal);
});

it.each([
  ["none", [], []],
  ["two that fit", ["a", "b"], [["a", "b"]]],
  ["exactly at the limit with its separator", ["a".repeat(maxArgumentLength - 2), "b"], [["a".repeat(maxArgumentLength - 2), "b"]]],
  ["one past it", ["a".repeat(maxArgumentLength - 1), "b"], [["a".repeat(maxArgumentLength - 1)], ["b"]]],
])("argument runs: %s", (_, ids, runs) => {
  expect(argumentRuns(ids)).toEqual(runs);
});

// A thousand run or message ids overflow one command line; each list goes in runs within the limit.
const manyIds = Array.from({ length: 1000 }, (_, i) => `${String(i).padStart(8, "0")}-0000-4000-8000-000000000000`);
const idsOf = (args: readonly string[]) => (args[1] === "--ids" ? (args[2] ?? "").split(",") : args.slice(1));
it.each<[string, string, () => Promise<{ ok: boolean; value?: unknown; error?: Error }>, object, object]>([
  ["marking messages read", "messaging", () => messagingAckMany(manyIds), { acknowledged: 2, alreadyTerminal: 1, notFound: 0 }, { acknowledged: 4, alreadyTerminal: 2, notFound: 0 }],
  ["archiving runs", "sequence", () => sequenceArchive(manyIds), { archived: 1, alreadyArchived: 0, notFound: 1, notTerminal: [{ id: "r", status: "running" }] }, { archived: 2, alreadyArchived: 0, notFound: 2, notTerminal: [{ id: "r", status: "running" }, { id: "r", status: "running" }] }],
  ["unarchiving runs", "sequence", () => sequenceUnarchive(manyIds), { unarchived: 3, notArchived: 0, notFound: 0 }, { unarchived: 6, notArchived: 0, notFound: 0 }],
])("%s: every id goes, in runs within the limit, and the reports add up", async (_, app, call, report, sum) => {
  fake.answer(app, printed(report));
  expect(await call()).toEqual({ ok: true, value: sum });
  expect(fake.calls).toHaveLength(2);
  for (const c of fake.calls) expect(idsOf(c.args).join(",").length).toBeLessThanOrEqual(maxArgumentLength);
  expect(fake.calls.flatMap((c) => idsOf(c.args))).toEqual(manyIds);
});

it("a failing run ends the list with its error; the runs after it do not go", async () => {
  let runs = 0;
  fake.on("messaging", () => (++runs === 1 ? { code: 2, stderr: "store locked" } : printed({ acknowledged: 1, alreadyTerminal: 0, notFound: 0 })));
  const answer = await messagingAckMany(manyIds);
  expect(answer.ok || answer.error.message).toMatch(/store locked/);
  expect(runs).toBe(1);
});
