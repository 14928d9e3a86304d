import { installFakeRunner, type FakeCliRunner } from "../testing/fake-runner";
import { createArgs, fireHistoryLimit, schedulerCreate, schedulerHistory, schedulerTransition, schedulerUpdate, updateArgs } from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const payload = { project: { name: "global", workingDir: "/w" }, llm: { provider: "claude", model: "default" }, agent: { orientation: "implementer" }, prompt: "p" };

test("create arguments, in the program's order", () => {
  expect(
    createArgs({
      name: "nightly",
      contextId: "c1",
      trigger: { kind: "cron", cron: "0 9 * * *", timezone: "UTC" },
      task: { kind: "sequence-start", sequence: "code-task", input: "{}", project: "p1" },
    }),
  ).toEqual(["schedule", "--caller", "board", "--kind", "sequence-start", "--name", "nightly", "--context", "c1", "--sequence", "code-task", "--input", "{}", "--project", "p1", "--cron", "0 9 * * *", "--timezone", "UTC"]);
  expect(createArgs({ trigger: { kind: "interval", every: "30m" }, task: { kind: "worker", payload } })).toEqual([
    "schedule", "--caller", "board", "--kind", "worker", "--every", "30m",
  ]);
});

test("an update without a changed trigger sends none", () => {
  expect(updateArgs("s1", { name: "n" })).toEqual(["update", "s1", "--name", "n"]);
  expect(updateArgs("s1", { trigger: { kind: "once", at: "2030-01-01T00:00:00.000Z" } })).toEqual(["update", "s1", "--at", "2030-01-01T00:00:00.000Z"]);
});

test("a worker schedule stages its payload in a file", async () => {
  fake.answer("scheduler", { stdout: '{"id":"s1"}\n' });
  const answer = await schedulerCreate({ trigger: { kind: "interval", every: "1h" }, task: { kind: "worker", payload } });
  expect(answer).toEqual({ ok: true, value: { id: "s1" } });
  const args = fake.last()!.args;
  expect(args.slice(-2)[0]).toBe("--file");
  expect(fake.leftovers()).toEqual([]);
});

test.each([
  [() => schedulerTransition("pause", "s9"), 67, "", "schedule not found: s9"],
  [() => schedulerTransition("pause", "s9"), 2, "boom", "scheduler pause failed (exit 2): boom"],
  [() => schedulerUpdate("s9", {}), 64, "", "scheduler update failed (exit 64)"],
  [() => schedulerUpdate("s9", {}), 64, " bad --every \n", "bad --every"],
  [() => schedulerCreate({ trigger: { kind: "interval", every: "1h" }, task: { kind: "sequence-start", sequence: "s", input: "{}" } }), 2, "", "scheduler schedule failed (exit 2)"],
])("failure texts %#", async (call, code, stderr, message) => {
  fake.answer("scheduler", { code, stderr });
  const answer = await call();
  expect(answer.ok).toBe(false);
  if (!answer.ok) expect(answer.error.message).toBe(message);
});

test("the fire history keeps the newest fires only", async () => {
  const fires = Array.from({ length: fireHistoryLimit + 30 }, (_, i) => ({
    id: `f${i}`,
    scheduleId: "s1",
    firedAt: new Date(Date.UTC(2030, 0, 1, 0, i)).toISOString(),
    status: "enqueued",
  }));
  fake.answer("scheduler", { stdout: `${JSON.stringify(fires)}\n` });
  const answer = await schedulerHistory("s1");
  expect(answer.ok && answer.value.fires.length).toBe(fireHistoryLimit);
  expect(answer.ok && answer.value.fires[0]!.id).toBe(`f${fireHistoryLimit + 29}`);
  expect(answer.ok && answer.value.total).toBe(fireHistoryLimit + 30);
});
