import type { DispatchJob } from "../../daemons/dispatch-types";
import type { JobHolder } from "../../services/dispatch/deferral";
import { conflictNoteText, exitText, feedPlaceholderText, jobLogPaths, overlapText } from "./job-detail";

test.each([
  ["/x/job.ndjson", { eventLog: "/x/job.ndjson", stderrLog: "/x/job.stderr.log" }],
  ["/x/job.log", { eventLog: "/x/job.log", stderrLog: "/x/job.log.stderr.log" }],
  ["/x/a.ndjson.ndjson", { eventLog: "/x/a.ndjson.ndjson", stderrLog: "/x/a.ndjson.stderr.log" }],
  ["", null],
  [undefined, null],
  [42, null],
])("event log %j gives %j", (eventLogPath, paths) => {
  expect(jobLogPaths({ id: "j", status: "success", eventLogPath })).toEqual(paths);
});

test("a holder of 12 paths shows 10 and counts the rest", () => {
  const paths = Array.from({ length: 12 }, (_, i) => `src/f${i}.ts`);
  const holder: JobHolder & { kind: "paths" } = { holderId: "h-1", holderKind: "job", domain: "logical", kind: "paths", paths };
  expect(overlapText(holder).split("\n")).toEqual([...paths.slice(0, 10), "+2 more"]);
  expect(conflictNoteText(holder)).toBe(
    `Separate worktrees: this job can start alongside job h-1. Both will edit ${paths.slice(0, 10).join(", ")} and 2 more, so expect a merge conflict on those paths later.`,
  );
  expect(overlapText({ holderId: "h", holderKind: "run", kind: "whole-directory" })).toBe("whole working directory (no paths named)");
});

test.each([
  [{ exitReason: null, exitCode: 0 }, "— (exit 0)"],
  [{ exitReason: "completed", exitCode: null }, "completed"],
  [{ exitReason: "killed", exitCode: 137 }, "killed (exit 137)"],
])("exit of %j reads %s", (fields, text) => {
  expect(exitText({ id: "j", status: "error", ...fields } as DispatchJob)).toBe(text);
});

test.each([
  ["running", false, null, "Waiting for worker events…"],
  ["success", true, null, "Loading worker history…"],
  ["success", false, null, "No worker events recorded for this job."],
  ["success", false, "HTTP 500", null],
])("feed placeholder of a %s job (loading %s, error %s)", (status, loading, error, text) => {
  expect(feedPlaceholderText(status, loading, error)).toBe(text);
});
