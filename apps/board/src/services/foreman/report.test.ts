import { staleCodePill, schemaPill, serviceQueuedPill, serviceStartingPill, supervisorStalePill } from "./pills";
import {
  foremanSummaryText,
  friendlyError,
  heldForText,
  installOf,
  maintenanceLease,
  maintenanceOf,
  pendingRestartsByService,
  schemaOf,
  serviceSummary,
  type ForemanReport,
  type ForemanService,
} from "./report";

const now = Date.parse("2025-06-01T12:00:00Z");
const ago = (ms: number) => new Date(now - ms).toISOString();
const svc = (fields: Partial<ForemanService> = {}): ForemanService => ({ green: false, detail: "", ...fields });
const report = (services: Record<string, ForemanService>, fields: Partial<ForemanReport> = {}): ForemanReport => ({
  overall: "red",
  checkedAt: ago(0),
  services,
  ...fields,
});
const lease = (command: string, startedAt: string) => maintenanceLease({ held: true, holder: { pid: 42, command, startedAt } }, now);

describe("the status line", () => {
  it.each<[string, ForemanReport, string]>([
    ["down and starting", report({ a: svc(), b: svc({ state: "starting" }), c: svc({ green: true }) }), "1 of 3 down: a; b starting"],
    ["only starting", report({ a: svc({ green: true }), b: svc({ state: "starting" }) }), "1 of 2 starting: b"],
    ["green with one unavailable", report({ a: svc({ green: true }), b: svc({ green: true }), x: svc({ available: false }) }, { overall: "green" }), "2 of 3 green: x unavailable"],
    ["all green", report({ a: svc({ green: true }) }, { overall: "green" }), "all 1 services green"],
    [
      "red while a restart holds the lease",
      report({ a: svc() }, { maintenance: { held: true, holder: { pid: 1, command: "restart", startedAt: ago(60_000) } } }),
      "restarting: foreman restart is operating the stack",
    ],
  ])("%s", (_, r, text) => {
    expect(foremanSummaryText(serviceSummary(r), r.overall === "green", maintenanceLease(maintenanceOf(r), now))).toBe(text);
  });

  it("lists stale code whatever the state", () => {
    const s = serviceSummary(report({ a: svc({ green: true, code: { stale: true } }), b: svc({ code: { stale: true } }) }));
    expect(s).toMatchObject({ total: 2, green: 1, down: ["b"], staleCode: ["a", "b"] });
  });
});

describe("the maintenance lease", () => {
  it.each([
    ["watch", ago(10_000), "reconciling", "starting: foreman watch is operating the stack"],
    ["down", ago(-60_000), "reconciling", "stopping: foreman down is operating the stack"],
    ["sweep", ago(179_999), "reconciling", "reconciling: foreman sweep is operating the stack"],
    ["up", ago(200_000), "stalled", "foreman up has held the stack for 3m"],
    ["up", ago(2 * 3_600_000 + 5), "stalled", "foreman up has held the stack for 2h"],
    ["up", "yesterday-ish", "stalled", "foreman up has held the stack for an unknown time"],
  ])("%s since %s is %s", (command, startedAt, kind, label) => {
    expect(lease(command, startedAt)).toMatchObject({ kind, label });
  });

  it("is settled without a holder and ignores invalid records", () => {
    expect(maintenanceLease({ held: true, holder: null }, now)).toEqual({ kind: "settled" });
    expect(maintenanceLease(null, now)).toEqual({ kind: "settled" });
    expect(maintenanceOf(report({}, { maintenance: { held: true, holder: { pid: "1" } } }))).toBeNull();
  });

  it("words the reconciling title", () => {
    expect(lease("restart", ago(1000))).toMatchObject({
      title: `foreman restart holds the maintenance lease (pid 42, since ${ago(1000)}). A lifecycle action is already in flight, so the controls that would collide with it are withheld; they come back when it finishes.`,
    });
  });
});

describe("optional members", () => {
  it("treats invalid schema, install and pending restarts as absent", () => {
    expect(schemaOf(report({}, { schema: { ok: false, detail: "d", behind: [], unreachable: [], observedAt: "never" } }))).toBeNull();
    expect(installOf(report({}, { install: { finished: true, detail: "d", fix: "f" } }))).toBeNull();
    expect(installOf(report({}, { install: { finished: false, detail: "d", fix: "f" } }))).toEqual({ finished: false, detail: "d", fix: "f" });
    const pending = { service: "a", requestedAt: ago(0), requestedBy: "op", force: false };
    expect([...pendingRestartsByService(report({}, { pendingRestarts: [pending, { service: "b" }] })).keys()]).toEqual(["a"]);
    expect(pendingRestartsByService(report({}, { pendingRestarts: "no" })).size).toBe(0);
  });
});

describe("pills", () => {
  const schema = { ok: false, detail: "dispatch is two migrations behind", behind: ["dispatch"], unreachable: [] };

  it.each([
    [ago(4 * 60_000), "schema: dispatch behind"],
    [ago(6 * 60_000), "schema: dispatch behind (6m ago)"],
  ])("a schema observed at %s reads %s", (observedAt, label) => {
    expect(schemaPill({ ...schema, observedAt }, now)?.label).toBe(label);
  });

  it("words the schema title with its fix and age", () => {
    expect(schemaPill({ ...schema, behind: [], fix: "orlim migrate", observedAt: ago(6 * 60_000) }, now)).toEqual({
      label: "schema (6m ago)",
      title:
        "dispatch is two migrations behind. Fix: orlim migrate. Every service can be green while this is true; a query hits it as a missing column. Last observed 6m ago; the supervisor refreshes this every minute.",
    });
    expect(schemaPill({ ...schema, ok: true }, now)).toBeNull();
  });

  it("names one or several stale services", () => {
    expect(staleCodePill([])).toBeNull();
    expect(staleCodePill(["dispatch"])?.label).toBe("dispatch: stale code");
    expect(staleCodePill(["a", "b"])).toMatchObject({
      label: "2 services: stale code",
      title: expect.stringMatching(/^a, b are running code .* orlim-foreman restart <name>\. That kills/),
    });
    expect(supervisorStalePill({ running: true, code: { stale: true } })?.label).toBe("supervisor: stale code");
    expect(supervisorStalePill({ running: false, code: { stale: true } })).toBeNull();
  });

  it.each([
    [true, { waiting: null, force: false }, "Restart queued for dispatch 2m ago; it will run at the next supervisor tick."],
    [true, { waiting: { reason: "a job is running", at: "t" }, force: true }, "Restart queued for dispatch 2m ago, waiting on: a job is running. Armed to run without waiting for it to drain."],
    [false, { requestedAt: ago(-5000), force: false }, "Restart queued for dispatch, but no supervisor is running to execute it. Start it from the header, or run orlim-foreman restart dispatch once the stack is free."],
  ])("a queued restart with a supervisor %s", (running, fields, title) => {
    const pending = { service: "dispatch", requestedAt: ago(120_000), requestedBy: "op", ...fields };
    expect(serviceQueuedPill(pending, running, now)).toEqual({ label: "queued", title });
  });

  it("tells when a starting service launched", () => {
    expect(serviceStartingPill(svc({ state: "starting", startedAt: "10:00" }))?.title).toBe(
      "Launched and inside its own start window, not yet answering healthy. It launched at 10:00. It becomes unhealthy if the window runs out.",
    );
    expect(serviceStartingPill(svc({ green: true, state: "starting" }))).toBeNull();
  });
});

test.each([
  ["Error: spawn ENOENT", undefined, "Services unavailable"],
  ["connect: Connection refused", "Foreman check", "Services unavailable"],
  ["", undefined, "Something went wrong"],
  ["report broken\nmore", undefined, "report broken"],
  ["report broken", "Foreman check", "Foreman check failed"],
])("friendlyError(%j, %j) is %s", (text, label, expected) => {
  expect(friendlyError(text, label)).toBe(expected);
});

test("heldForText rounds down to minutes, at least one, then hours", () => {
  expect([heldForText(0), heldForText(59 * 60_000 + 59_999), heldForText(60 * 60_000)]).toEqual(["1m", "59m", "1h"]);
});
