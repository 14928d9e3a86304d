import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import { foremanCheck, foremanDoctor, foremanRestart, foremanUp } from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const report = { overall: "red", checkedAt: "t", services: { a: { green: false, detail: "down" } } };

it("yields the report of a red stack that exits 1", async () => {
  fake.answer("foreman", printed(report, { code: 1 }));
  expect(await foremanCheck()).toEqual({ ok: true, value: report });
  expect(fake.last()?.args).toEqual(["check"]);
});

it.each([
  [{ code: 64, stderr: "" }, "foreman up failed: bad arguments"],
  [{ code: 64, stderr: " unknown option --x \n" }, "foreman up failed: unknown option --x"],
  [{ code: 2, stdout: '{"started":[]}' }, "foreman up printed an unrecognised report (exit 2)"],
])("fails %j with %s", async (run, message) => {
  fake.answer("foreman", run);
  const answer = await foremanUp();
  expect(answer.ok || answer.error.message).toBe(message);
});

it.each([
  [[undefined, {}], ["restart"]],
  [["dispatch", { force: true }], ["restart", "dispatch", "--force"]],
  [["dispatch", { force: false }], ["restart", "dispatch"]],
] as const)("restart %j runs %j", async (params, args) => {
  fake.answer("foreman", printed({ affected: [], down: { stopped: [], alreadyDown: [], failed: [] }, up: { started: [], alreadyGreen: [], failed: [], skipped: [] } }));
  expect((await foremanRestart(params[0], params[1])).ok).toBe(true);
  expect(fake.last()?.args).toEqual(args);
});

it("accepts a queued restart and refuses an invalid intent", async () => {
  const intent = { service: "a", requestedAt: "t", requestedBy: "b", force: false, waiting: null };
  fake.answer("foreman", printed({ queued: true, alreadyQueued: false, intent, supervisor: { running: true } }));
  expect((await foremanRestart("a")).ok).toBe(true);
  fake.answer("foreman", printed({ queued: true, alreadyQueued: false, intent: { service: "a" }, supervisor: { running: true } }));
  expect((await foremanRestart("a")).ok).toBe(false);
});

it("asks the doctor for JSON", async () => {
  fake.answer("foreman", printed({ ok: false, checks: [{ name: "codex", ok: false }] }, { code: 1 }));
  expect((await foremanDoctor()).ok).toBe(true);
  expect(fake.last()?.args).toEqual(["doctor", "--json"]);
});
