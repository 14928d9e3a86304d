import { describe, expect, it } from "vitest";
import type { ForemanReport } from "../../services/foreman/report";
import {
  controlsState,
  countsText,
  outcomeHeading,
  outcomeToast,
  queuedWaitingText,
  restartOutcome,
  servicesHeadline,
  supervisorPill,
  type ForemanOutcome,
} from "./model";

const up = { started: [], alreadyGreen: [], failed: [], skipped: [] };
const down = { stopped: [], alreadyDown: [], failed: [] };
const unowned = (name: string, outcome: "restarted" | "failed" | "notRestarted" | "leftAlone") => ({
  name,
  owner: "systemd",
  detail: "d",
  pid: 1,
  outcome,
});

describe("outcome toasts", () => {
  it.each<[ForemanOutcome, string, string]>([
    [{ action: "up", report: up }, "success", "Up, nothing to do"],
    [
      { action: "up", report: { ...up, started: ["a", "b"], alreadyGreen: ["c"], failed: [{ name: "d", detail: "x" }], unavailable: [] } },
      "error",
      "Up, 2 started, 1 already green, 1 failed",
    ],
    [{ action: "down", report: { ...down, stopped: ["a"], alreadyDown: ["b"] } }, "success", "Down, 1 stopped, 1 already down"],
    [
      { action: "restart", report: { affected: ["a"], down, up: { ...up, started: ["a"] }, unowned: [unowned("b", "notRestarted")] } },
      "error",
      "Restart, 1 affected, 1 started, 1 not restarted",
    ],
    [
      { action: "restart", report: { affected: ["a"], down, up, unowned: [unowned("b", "restarted"), unowned("c", "leftAlone")] } },
      "success",
      "Restart, 1 affected, 1 restarted by its manager",
    ],
    [{ action: "error", label: "Restart dispatch", message: "boom" }, "error", "Restart dispatch failed, boom"],
  ])("%j", (outcome, kind, message) => {
    expect(outcomeToast(outcome)).toEqual({ kind, message });
  });

  it("queued restarts say whether this click queued one", () => {
    const intent = { service: "dispatch", requestedAt: "t", requestedBy: "board", force: false, waiting: null };
    const queued = (alreadyQueued: boolean) =>
      restartOutcome({ queued: true, alreadyQueued, intent, supervisor: { running: true } });
    expect(outcomeToast(queued(false)).message).toBe("Restart queued, dispatch restarts when the stack is clear");
    expect(outcomeToast(queued(true)).message).toBe("Restart already queued, dispatch is still waiting");
    expect(restartOutcome({ affected: [], down, up }).action).toBe("restart");
  });

  it("a result is headed as the action's result, also when services failed", () => {
    expect(outcomeHeading({ action: "up", report: { ...up, failed: [{ name: "a", detail: "x" }] } })).toBe("up result");
    expect(outcomeHeading({ action: "down", report: down })).toBe("down result");
  });
});

it("counts only what is above zero", () => {
  expect(countsText([[0, "a"], [2, "b"], [1, "c"]])).toBe("2 b, 1 c");
  expect(countsText([[0, "a"]])).toBe("nothing to do");
});

it.each([
  [{ reason: "dispatch drains", at: "t" }, false, "dispatch drains"],
  [null, true, "nothing; armed to run at the next supervisor tick"],
  [undefined, false, "not yet evaluated; the next supervisor tick decides"],
])("waiting text %j force=%s", (waiting, force, text) => {
  expect(queuedWaitingText({ service: "a", requestedAt: "t", requestedBy: "b", force, waiting })).toBe(text);
});

const report = (over: Partial<ForemanReport> = {}): ForemanReport => ({
  overall: "green",
  checkedAt: "2026-12-16T00:00:00Z",
  services: { dispatch: { green: true, detail: "ok" }, sequence: { green: true, detail: "ok" } },
  ...over,
});

describe("controls", () => {
  const now = Date.parse("2026-12-16T00:10:00Z");
  const lease = (startedAt: string) => ({ maintenance: { held: true, holder: { pid: 7, command: "up", startedAt } } });
  it.each([
    ["idle", report(), false, false, false],
    ["an action runs", report(), true, true, false],
    ["a service starts", report({ services: { a: { green: false, detail: "", state: "starting" } } }), false, true, false],
    ["the lease reconciles", report(lease("2026-12-16T00:09:00Z")), false, true, true],
    ["the lease stalled", report(lease("2026-12-15T23:00:00Z")), false, false, true],
  ])("%s", (_name, r, inFlight, disabled, titled) => {
    const state = controlsState(r, inFlight, now);
    expect(state.disabled).toBe(disabled);
    expect(state.stackTitle !== undefined).toBe(titled);
  });
});

it.each([
  [report(), "All services green", "2/2 green"],
  [
    report({ services: { a: { green: true, detail: "" }, b: { green: false, detail: "", available: false } } }),
    "All applicable services green",
    "1/2 green · 1 unavailable",
  ],
  [
    report({ overall: "red", services: { a: { green: false, detail: "" }, b: { green: false, detail: "", state: "starting" } } }),
    "summary",
    "0/2 green · 1 starting",
  ],
])("headline of %j", (r, text, counts) => {
  expect(servicesHeadline(r, "summary")).toEqual({ text, counts });
});

describe("supervisor pill", () => {
  it("is hidden without a supervisor record", () => {
    expect(supervisorPill(undefined)).toBeNull();
  });
  it.each([
    [{ running: true, pid: 42, startedAt: "t0" }, "Supervisor up", "confirm-stop", "foreman watch holding lock (pid 42) since t0\nClick to stop it."],
    [{ running: true, pid: null }, "Supervisor up", "confirm-stop", "foreman watch holding lock\nClick to stop it."],
    [{ running: false }, "Supervisor down", "start", "foreman watch is not running, services will not auto-restart\nClick to start it."],
  ])("%j", (supervisor, label, click, title) => {
    expect(supervisorPill(supervisor)).toMatchObject({ label, click, title });
  });
  it("stale code asks for a restart and explains itself", () => {
    const pill = supervisorPill({ running: true, code: { stale: true } });
    expect(pill).toMatchObject({ kind: "stale", label: "Supervisor stale", click: "confirm-restart" });
    expect(pill?.title).toMatch(/^foreman watch holding lock\n\nforeman watch is running code .*\nClick to restart it\.$/s);
  });
});
