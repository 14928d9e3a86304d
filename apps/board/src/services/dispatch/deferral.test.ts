import type { DispatchJob } from "../../daemons/dispatch-types";
import { asJobHolder, conflictingIdOf, deferralOf, isForceable, overridableConflict, parseDeferral, type JobHolder } from "./deferral";

test.each([
  ["slots-full", "All concurrency slots are in use"],
  ["  file-conflict j9 ", "Predicted file changes overlap running job j9"],
  ["run-conflict r2", "Waiting on sequence run r2, whose predicted or actual changes overlap"],
  ["dirty-repo /src/my repo", "Repository has uncommitted changes at /src/my repo"],
  ["budget", "Usage window reached the admission threshold: new spawns resume when it resets"],
  ["budget codex", "The codex usage window reached the admission threshold: codex spawns resume when it resets"],
  ["budget-included claude", "The claude included allowance reached the admission threshold"],
  ["budget-paid claude", "The claude paid usage reached the admission threshold"],
  ["route-held - claude,codex", "No harness this job may run on (claude, codex) has a usage reading under the admission threshold; no reset time was reported"],
  ["route-held 2025-06-01T10:00:00Z codex", "No harness this job may run on (codex) has a usage reading under the admission threshold; the earliest window resets at 2025-06-01T10:00:00Z"],
  ["circuit-open", "Provider circuit open, deferring all claims until it resets"],
  ["admission-paused", "Admission is paused: the daemon claims nothing until it is resumed"],
])("%s reads %s", (wire, label) => {
  expect(parseDeferral(wire)?.label).toBe(label);
});

test.each(["", "  ", "slots-full now", "circuit-open x", "file-conflict", "budget-paid", "route-held soon codex", "route-held - ", "route-held - a,,b", "route-held -  a", "teleporting"])(
  "%j does not parse",
  (wire) => {
    expect(parseDeferral(wire)).toBeNull();
  },
);

test("route-held keeps its providers and reset time", () => {
  expect(parseDeferral("route-held - claude,codex")?.reason).toEqual({ kind: "route-held", providers: ["claude", "codex"], resetsAt: null });
});

const job = (fields: Partial<DispatchJob>): DispatchJob => ({ id: "j1", status: "queued", ...fields });
const holder = (fields: Partial<JobHolder> = {}): JobHolder =>
  ({ holderId: "j9", holderKind: "job", domain: "logical", kind: "paths", paths: ["a.ts"], ...fields }) as JobHolder;

test("only a queued job has a deferral and a conflicting id", () => {
  expect(deferralOf(job({ deferralReason: "slots-full" }))).toBe("All concurrency slots are in use");
  expect(deferralOf(job({ status: "running", deferralReason: "slots-full" }))).toBeNull();
  expect(deferralOf(job({ deferralReason: "slots-full soon" }))).toBeNull();
  expect(conflictingIdOf(job({ deferralReason: "run-conflict r1" }))).toBe("r1");
  expect(conflictingIdOf(job({ deferralReason: "dirty-repo /x" }))).toBeNull();
});

test.each<[string, Partial<DispatchJob>, JobHolder | null, boolean]>([
  ["a logical path overlap", {}, holder(), true],
  ["a whole-directory holder", {}, holder({ kind: "whole-directory" } as Partial<JobHolder>), false],
  ["another holder", {}, holder({ holderId: "j8" }), false],
  ["a physical overlap", {}, holder({ domain: "physical" }), false],
  ["an override already asked", { conflictOverride: true }, holder(), false],
  ["a job being cancelled", { cancelRequested: true }, holder(), false],
  ["no holder", {}, null, false],
])("overridableConflict with %s", (_, fields, h, expected) => {
  expect(overridableConflict(job({ deferralReason: "file-conflict j9", ...fields }), h) !== null).toBe(expected);
});

test("holders and forcing", () => {
  expect(asJobHolder({ holderId: "x", holderKind: "run", kind: "paths", paths: [] })).toBeNull();
  expect(asJobHolder({ holderId: "x", holderKind: "user", kind: "whole-directory" })).toBeNull();
  expect(asJobHolder({ holderId: "x", holderKind: "session", kind: "whole-directory" })).not.toBeNull();
  expect(isForceable(job({}))).toBe(true);
  expect(isForceable(job({ force: true }))).toBe(false);
  expect(isForceable(job({ status: "running" }))).toBe(false);
});
