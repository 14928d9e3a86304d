import { deputyChatSay, deputyControl, deputyEdit, deputyStart } from "./deputy/client";
import { messagingAck } from "./messaging/client";
import { schedulerCreate, schedulerUpdate } from "./scheduler/client";
import { installFakeRunner, printed, type FakeCliRunner } from "./testing/fake-runner";
import { maxArgumentLength, textsTooLong } from "./argument-limit";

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
