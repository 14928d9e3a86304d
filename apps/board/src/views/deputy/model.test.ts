import { describe, expect, it } from "vitest";
import type { DeputyActivity, LiveGate } from "../../services/deputy/records";
import { activityReading, activityText, cappedNow, controlsFor, daemonPill } from "./model";

const now = Date.parse("2026-12-16T12:00:00Z");
const ago = (s: number) => new Date(now - s * 1000).toISOString();
const ahead = (ms: number) => new Date(now + ms).toISOString();

const gate = (id: string, state: string, updatedAt: string, runId = "d1000000-aaaa"): LiveGate => ({
  id,
  runId,
  stepRunId: "sr",
  stepName: "review",
  sequenceName: "ship",
  gateKind: "plan",
  state,
  createdAt: updatedAt,
  updatedAt,
  turnJobId: null,
  decisionId: null,
  escalationId: null,
  lastError: null,
});
const activity = (fields: Partial<DeputyActivity>): DeputyActivity => ({
  phase: "resting",
  gate: null,
  intervalMs: 30000,
  updatedAt: ago(5),
  nextPassAt: ahead(10_000),
  staleAt: null,
  ...fields,
});
const green = { green: true, detail: "ok" };

const text = (...args: Parameters<typeof activityReading>) => {
  const t = activityText(activityReading(...args));
  return t.state + t.detail;
};

describe("activity reading", () => {
  it.each([
    ["a daemon that is not green reads down even while a gate is evaluated", activity({}), { green: false, detail: "x" }, [gate("g", "turn", ago(3))], "daemon down"],
    ["a stopped activity", activity({ phase: "stopped" }), green, [], "daemon stopped"],
    ["a stale activity", activity({ staleAt: ago(1), updatedAt: ago(42) }), green, [], "stale, last seen 42s ago"],
    [
      "the oldest of two in-flight gates",
      activity({}),
      green,
      [gate("b", "acting", ago(10), "ffffffff-newer"), gate("a", "turn", ago(75), "d2000000-older")],
      "deciding d2000000/review, 1m 15s, 1 more in flight",
    ],
    ["a queued gate is not in flight", null, green, [gate("a", "pending", ago(5))], "activity unknown"],
    ["working on no gate", activity({ phase: "working" }), null, [], "working"],
    [
      "working on a gate",
      activity({ phase: "working", gate: { gateId: "g", runId: "abcdefghij", stepName: "merge" } }),
      green,
      [],
      "deciding abcdefgh/merge",
    ],
    ["a pass in the past is due", activity({ nextPassAt: ago(3) }), green, [], "resting, next pass due"],
    ["a pass 1.2 s ahead", activity({ nextPassAt: ahead(1200) }), green, [], "resting, next pass in 2s"],
  ])("%s", (_name, act, daemon, gates, expected) => {
    expect(text(act, daemon, gates, now)).toBe(expected);
  });
});

it("the reading's clock never runs more than a poll past the last read", () => {
  expect(cappedNow(now + 60_000, now)).toBe(now + 10_000);
  expect(cappedNow(now + 3000, now)).toBe(now + 3000);
});

it.each([
  [null, "Daemon unknown"],
  [{ green: true, detail: "up" }, "Daemon up"],
  [{ green: false, detail: "down" }, "Daemon down"],
])("daemon pill for %j", (daemon, label) => {
  expect(daemonPill(daemon).label).toBe(label);
});

it.each([
  ["active", { pause: true, resume: false }],
  ["idle", { pause: true, resume: true }],
  ["paused", { pause: false, resume: true }],
  ["ended", { pause: false, resume: false }],
])("controls of a %s instance", (state, controls) => {
  expect(controlsFor(state)).toEqual(controls);
});
