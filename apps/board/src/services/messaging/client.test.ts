import { installFakeRunner, printed, written, type FakeCliRunner, type ScriptedRun } from "../testing/fake-runner";
import { messagingAck, messagingAckMany, messagingExpire, messagingFindBySourceRef, messagingList, messagingMarkDelivered } from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const message = { id: "m1", kind: "info", status: "pending", target: { kind: "user" } };
const text = (answer: { ok: boolean; error?: Error }) => (answer.ok ? "ok" : answer.error?.message);

it.each<[string, () => Promise<{ ok: boolean; error?: Error }>, ScriptedRun, string[], string]>([
  ["list for the popover", () => messagingList({ targetKind: "user", limit: 100 }), written([message]), ["list", "--target-kind", "user", "--limit", "100"], "ok"],
  ["list with a zero limit and empty status", () => messagingList({ status: "", sourceApp: "deputy", limit: 0 }), written([]), ["list", "--source-app", "deputy", "--limit", "0"], "ok"],
  ["list with one bad item", () => messagingList(), written([message, { id: "m2", kind: "info", status: "pending" }]), ["list"], "messaging list printed an unrecognised report"],
  ["find by source ref", () => messagingFindBySourceRef({ sourceApp: "sequence", sourceRef: { runId: "r1" } }), printed([{ id: "m1" }]), ["find-by-source-ref", "--source-app", "sequence", "--source-ref", '{"runId":"r1"}'], "ok"],
  ["find failing", () => messagingFindBySourceRef({ sourceApp: "a", sourceRef: {} }), { code: 2, stderr: "x\n" }, ["find-by-source-ref", "--source-app", "a", "--source-ref", "{}"], "messaging find-by-source-ref failed (exit 2): x"],
  ["ack with a response", () => messagingAck("m1", { picks: [[0]] }), printed([message]), ["ack", "m1", "--response", '{"picks":[[0]]}'], "ok"],
  ["ack refused", () => messagingAck("m1"), { code: 68, stderr: "already acknowledged" }, ["ack", "m1"], "messaging ack failed (exit 68): already acknowledged"],
  ["ack many", () => messagingAckMany(["a", "b"]), printed({ acknowledged: 1, alreadyTerminal: 1, notFound: 0 }), ["ack", "--ids", "a,b"], "ok"],
  ["mark delivered unguarded", () => messagingMarkDelivered("m1"), printed("anything"), ["mark-delivered", "m1"], "ok"],
  ["expire failing", () => messagingExpire("m1"), { code: 67, stderr: "gone" }, ["expire", "m1"], "messaging expire failed (exit 67): gone"],
])("%s", async (_, call, answer, args, expected) => {
  fake.answer("messaging", answer);
  expect(text(await call())).toBe(expected);
  expect(fake.last()?.args).toEqual(args);
});

it("acknowledges nothing without running the program", async () => {
  expect(await messagingAckMany([])).toEqual({ ok: true, value: { acknowledged: 0, alreadyTerminal: 0, notFound: 0 } });
  expect(fake.calls).toEqual([]);
});
