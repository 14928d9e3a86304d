import { installFakeRunner, written, type FakeCliRunner } from "../testing/fake-runner";
import { answerRelayQuestion, fetchOpenQuestions, maxMessageLength, readJobInbox, sendWorkerMessage } from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const message = { id: "m1", jobId: "j1", kind: "instruction", body: "-rf", status: "pending", createdAt: "t", deliveredAt: null, forwardedToJobId: null };

test("a body that begins with a dash reaches the program as the value of --body", async () => {
  fake.answer("relay", written(message));
  expect((await sendWorkerMessage("j1", "-rf")).ok).toBe(true);
  expect(fake.argsOf("relay")).toEqual([["send-message", "--job-id", "j1", "--kind", "instruction", "--body=-rf"]]);
});

test("refused before running: an option-like id or a body past the argument limit", async () => {
  fake.answer("relay", written([]));
  const results = [
    await fetchOpenQuestions("--all"),
    await readJobInbox("-x"),
    await sendWorkerMessage("j1", "x".repeat(maxMessageLength + 1)),
  ];
  expect(results.map((r) => r.ok)).toEqual([false, false, false]);
  expect(fake.calls).toEqual([]);
});

test.each([
  [0, null],
  [67, "That question is no longer open; the worker has already moved on."],
  [2, "relay answer failed (exit 2): bad picks"],
])("answer exit %i", async (code, message) => {
  fake.answer("relay", { code, stderr: " bad picks \n" });
  const result = await answerRelayQuestion("q1", [[0], [2, 1]]);
  expect(result.ok ? null : result.error.message).toBe(message);
  expect(fake.last()?.args).toEqual(["answer", "--id", "q1", "--picks", "[[0],[2,1]]"]);
});

test("guards: a question set without questions, or a message with a wrong member type, is refused", async () => {
  fake.answer("relay", written([{ id: "q", jobId: "j", status: "open", expiresAt: "t", askedAt: "t" }]));
  const open = await fetchOpenQuestions("j1");
  expect(open.ok ? null : open.error.message).toMatch(/^relay questions printed an unrecognised report/);
  fake.answer("relay", written([{ ...message, deliveredAt: 3 }]));
  expect((await readJobInbox("j1")).ok).toBe(false);
});
