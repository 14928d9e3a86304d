import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import { parseChatCommand } from "./chat-command";
import { deputyChatContext, deputyControl, deputyEdit, deputyLedger, deputyStart, deputyStatus } from "./client";
import { charterPresets, deployEscalation, isCharter, type DeputyInstance } from "./records";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const instance: DeputyInstance = {
  id: "i1",
  projectId: "p1",
  projectName: "Board",
  goal: "ship it",
  instructions: "",
  createdAt: "t",
  updatedAt: "t",
  contextId: null,
  preset: "check-with-me",
  endedAt: null,
  charter: charterPresets["check-with-me"],
  state: "active",
};
const text = (answer: { ok: boolean; error?: Error }) => (answer.ok ? "ok" : answer.error?.message);

it("answers null when no deputy runs, and fails other exits with the error output or the label", async () => {
  fake.answer("deputy", { code: 67, stderr: "no deputy is running" });
  expect(await deputyStatus()).toEqual({ ok: true, value: null });
  fake.answer("deputy", { code: 2 });
  expect(text(await deputyStatus())).toBe("deputy status failed (exit 2)");
  fake.answer("deputy", { code: 2, stderr: "broken\n" });
  expect(text(await deputyLedger("i1"))).toBe("broken");
  expect(fake.last()?.args).toEqual(["ledger", "i1", "--limit", "200"]);
});

it("refuses a whole ledger for one entry of another kind", async () => {
  const control = { kind: "control", id: "c", instanceId: "i1", controlKind: "pause", actor: "op", createdAt: "t", reason: null };
  fake.answer("deputy", printed({ instanceId: "i1", entries: [control, { kind: "note", id: "x" }] }));
  expect(text(await deputyLedger("i1"))).toBe("deputy ledger printed an unrecognised report (exit 0)");
  fake.answer("deputy", printed({ instanceId: "i1", entries: [control] }));
  expect(text(await deputyLedger("i1"))).toBe("ok");
});

it.each<[string, () => Promise<unknown>, string[]]>([
  ["start", () => deputyStart({ project: "p", goal: "g", contextId: "c", instructions: "  ", charterArgs: ["--plans", "ask"] }), ["start", "--project", "p", "--goal", "g", "--context", "c", "--plans", "ask"]],
  ["edit", () => deputyEdit("i1", { instructions: "", charterArgs: ["--merges", "merge"], reason: "r" }), ["edit", "i1", "--instructions", "", "--merges", "merge", "--reason", "r"]],
  ["resume with a reason", () => deputyControl("resume", "i1", "back"), ["resume", "i1"]],
  ["pause with a blank reason", () => deputyControl("pause", "i1", "  "), ["pause", "i1"]],
  ["end with a reason", () => deputyControl("end", "i1", "done"), ["end", "i1", "--reason", "done"]],
])("%s", async (_, call, args) => {
  fake.answer("deputy", printed(instance));
  await call();
  expect(fake.last()?.args).toEqual(args);
});

it("never quotes the chat context in its errors", async () => {
  fake.answer("deputy", { stdout: '{"payload":{"token":"s3cret"' });
  const answer = await deputyChatContext();
  expect(text(answer)).toBe("deputy chat-context printed no usable output (exit 0)");
});

it.each([
  [{ sendBackLimit: 0 }, false],
  [{ sendBackLimit: 2.5 }, false],
  [{ budget: { spendCeilingUsd: null, maxOpenRuns: 3 } }, false],
  [{ deploy: "prod" }, false],
  [{}, true],
])("a charter with %j is valid: %s", (change, valid) => {
  expect(isCharter({ ...charterPresets["fully-autonomous"], ...change })).toBe(valid);
});

test.each([
  ["/pause", { kind: "pause" }],
  ["  /end ", { kind: "end" }],
  ["/PAUSE", null],
  ["/goal   ", { kind: "usage", text: "Usage: /goal <text>" }],
  ["/goal  ship it ", { kind: "goal", goal: "ship it" }],
  ["/goal first\nsecond", { kind: "goal", goal: "first\nsecond" }],
  ["/goals", null],
  ["hello", null],
])("%j is %j", (input, command) => {
  expect(parseChatCommand(input)).toEqual(command);
});

test("deploy escalations", () => {
  expect(deployEscalation({ context: { work: "deploy", retry: "deploy" } })).toEqual({ retry: true });
  expect(deployEscalation({ context: { work: "deploy" }, dedupeKey: "work:deploy:1" })).toEqual({ retry: true });
  expect(deployEscalation({ context: { work: "deploy" }, dedupeKey: null })).toEqual({ retry: false });
  expect(deployEscalation({ context: { work: "review" } })).toBeNull();
});

