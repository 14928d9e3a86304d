import { err, ok } from "../../bridge/result";
import type { ForemanRestartResult } from "../../services/foreman/client";
import { admissionText, appendRebuildEvent, commandOutputText, outcomeText, restartStaleServices, type RebuildLog, type RestartOutcome } from "./model";

const done = (affected: string[], failed: { name: string; detail: string }[] = []): ForemanRestartResult => ({
  affected,
  down: { stopped: affected, alreadyDown: [], failed },
  up: { started: affected, alreadyGreen: [], failed: [], skipped: [] },
});

test("the walk restarts one at a time, skips what an earlier restart covered and goes on after a failure", async () => {
  const calls: string[] = [];
  const answers: Record<string, ReturnType<typeof ok<ForemanRestartResult>> | ReturnType<typeof err<Error>>> = {
    a: ok(done(["a", "b"])),
    c: err(new Error("not running")),
    d: ok(done(["d"], [{ name: "d", detail: "port taken" }])),
    e: ok({ queued: true, alreadyQueued: true, intent: { service: "e", requestedAt: "", requestedBy: "", force: false, waiting: { reason: "2 jobs", at: "" } }, supervisor: { running: true } }),
  };
  const outcomes: RestartOutcome[] = [];
  await restartStaleServices(["a", "b", "c", "d", "e"], async (s) => (calls.push(s), answers[s] as never), (o) => outcomes.push(o));
  expect(calls).toEqual(["a", "c", "d", "e"]);
  expect(outcomes.map((o) => outcomeText(o).text)).toEqual([
    "restarted",
    "restarted with a",
    "failed: not running",
    "failed: d: port taken",
    "queued until its workers finish: 2 jobs (already queued)",
  ]);
});

test("a rebuild printing 1,000 lines keeps the last 400, the exit line included", () => {
  let log: RebuildLog = { lines: [], phase: "running" };
  for (let i = 1; i <= 1000; i++) log = appendRebuildEvent(log, { kind: i % 2 ? "stdout" : "stderr", line: `line ${i}` });
  log = appendRebuildEvent(log, { kind: "close", code: 1 });
  expect(log.lines).toHaveLength(400);
  expect(log.lines[0]).toBe("line 602");
  expect(log.lines.at(-1)).toBe("exited with code 1");
  expect(log.phase).toBe("failed");
  expect(appendRebuildEvent({ lines: [], phase: "running" }, { kind: "close", code: 0 }).phase).toBe("succeeded");
});

test("admission and output texts", () => {
  expect(admissionText(null)).toBe("Dispatch health could not be read.");
  expect(admissionText({ running: true, pid: 1, backendPid: null })).toMatch(/too old/);
  expect(admissionText({ running: true, pid: 1, backendPid: null, admissionPaused: true })).toMatch(/^Admission is paused/);
  expect(commandOutputText({ code: 0, stdout: "wrote 2  \n", stderr: "\n" })).toBe("wrote 2");
  expect(commandOutputText({ code: 0, stdout: " ", stderr: "" })).toBe("The command printed nothing.");
});
