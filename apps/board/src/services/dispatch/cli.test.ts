import { installFakeRunner, printed, written, type FakeCliRunner, type ScriptedRun } from "../testing/fake-runner";
import { dispatchCircuitReset, dispatchHistory, dispatchListSummary, dispatchStats } from "./cli";
import { dispatchReports } from "./testing/reports";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const message = (answer: { ok: boolean; error?: Error }) => (answer.ok ? "ok" : answer.error?.message);
const { history } = dispatchReports;

it.each<[string, () => Promise<{ ok: boolean; error?: Error }>, ScriptedRun, string[], string]>([
  ["summary", () => dispatchListSummary({ statuses: ["queued", "running"], caller: "board", contextId: "c" }), written({ total: 2, callers: [] }), ["list", "--status", "queued,running", "--caller", "board", "--context", "c", "--summary"], "ok"],
  ["summary, bare", () => dispatchListSummary({ statuses: [], caller: "" }), written({ total: 2, callers: [{ caller: "x" }] }), ["list", "--summary"], "dispatch list --summary printed an unrecognised report"],
  ["history", () => dispatchHistory({ since: "s", caller: "c" }), written(history), ["history", "--since", "s", "--caller", "c"], "ok"],
  ["history without an object member", () => dispatchHistory({ since: "s" }), written({ ...history, logCoverage: null }), ["history", "--since", "s"], "dispatch history printed an unrecognised report"],
  ["stats", () => dispatchStats(), printed({ activeSlots: 1, queued: 0, maxSlots: null, byCaller: {} }), ["stats"], "ok"],
  ["stats without maxSlots", () => dispatchStats(), printed({ activeSlots: 1, queued: 0, byCaller: {} }), ["stats"], "dispatch stats printed an unrecognised report (exit 0)"],
  ["stats failing", () => dispatchStats(), { code: 2, stderr: "down\n" }, ["stats"], "dispatch stats failed (exit 2): down"],
  ["circuit reset", () => dispatchCircuitReset(), printed({ reset: true, wasOpen: false, clearedFailures: 0, clearedOpenUntil: null }), ["circuit", "reset"], "ok"],
  ["circuit reset failing", () => dispatchCircuitReset(), { code: 2 }, ["circuit", "reset"], "dispatch circuit reset failed (exit 2)"],
])("%s", async (_, call, answer, args, expected) => {
  fake.answer("dispatch", answer);
  expect(message(await call())).toBe(expected);
  expect(fake.last()?.args).toEqual(args);
});
