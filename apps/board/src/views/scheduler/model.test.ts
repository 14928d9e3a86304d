import type { Schedule } from "../../services/scheduler/client";
import {
  intervalText,
  localDateTime,
  stateActionOf,
  taskExpandable,
  taskSummary,
  triggerChanged,
  triggerFormOf,
  triggerText,
  validateTrigger,
  visibleSchedules,
  type TriggerForm,
} from "./model";

const schedule = (fields: Partial<Schedule> = {}): Schedule => ({
  id: "5c000000-0000-4000-8000-000000000001",
  caller: "board",
  kind: "interval",
  status: "active",
  priority: 3,
  payload: { kind: "worker", payload: { prompt: "p" } },
  ...fields,
});
const stamp = (v: string | null | undefined) => `at ${v}`;

test.each([
  [5_400_000, "1h 30m", "90m"],
  [90_000, "1m 30s", "90s"],
  [1_500, "2s", "1500ms"],
  [400, "0s", "400ms"],
  [86_400_000, "1d", "1d"],
  [90_061_000, "1d 1h 1m 1s", "90061s"],
])("an interval of %i ms reads every %s and is edited as %s", (ms, text, form) => {
  expect(triggerText(schedule({ intervalMs: ms }), stamp)).toBe(`every ${text}`);
  expect(intervalText(ms)).toBe(text);
  expect(triggerFormOf(schedule({ intervalMs: ms })).interval).toBe(form);
  // The form offers the stored value exactly and sends it as it stands, never rounded.
  expect(validateTrigger({ ...triggerFormOf(schedule({ intervalMs: ms })), mode: "interval" })).toEqual({ ok: true, trigger: { kind: "interval", every: form } });
});

test("trigger texts of each kind", () => {
  expect(triggerText(schedule({ intervalMs: null }), stamp)).toBe("—");
  expect(triggerText(schedule({ kind: "cron", cronExpr: "0 9 * * *" }), stamp)).toBe("0 9 * * *");
  expect(triggerText(schedule({ kind: "cron", cronExpr: "0 9 * * *", timezone: "Europe/Oslo" }), stamp)).toBe("0 9 * * * (Europe/Oslo)");
  expect(triggerText(schedule({ kind: "once", runAt: "2030-01-01T00:00:00Z" }), stamp)).toBe("at 2030-01-01T00:00:00Z");
  expect(triggerFormOf(schedule({ intervalMs: null })).interval).toBe("1h");
});

describe("a one-time trigger in the edit form", () => {
  const runAt = "2030-05-06T07:08:09.000Z";
  const form = triggerFormOf(schedule({ kind: "once", runAt }));

  it("holds the same instant in local time, seconds included", () => {
    expect(form.mode).toBe("once");
    expect(form.at).toBe(localDateTime(runAt));
    expect(form.at).toMatch(/:09$/);
    const validated = validateTrigger(form);
    expect(validated).toEqual({ ok: true, trigger: { kind: "once", at: runAt } });
  });

  it("counts as unchanged until the operator edits it", () => {
    expect(triggerChanged(form, form)).toBe(false);
    expect(triggerChanged({ ...form, at: form.at.replace(/:09$/, ":10") }, form)).toBe(true);
    expect(triggerChanged({ ...form, mode: "interval" }, form)).toBe(true);
  });
});

test.each<[Partial<TriggerForm>, string | object]>([
  [{ mode: "cron", cron: "  " }, "Cron expression is required."],
  [{ mode: "cron", cron: " 0 9 * * * ", timezone: " " }, { kind: "cron", cron: "0 9 * * *" }],
  [{ mode: "cron", cron: "0 9 * * *", timezone: "UTC" }, { kind: "cron", cron: "0 9 * * *", timezone: "UTC" }],
  [{ mode: "interval", interval: " " }, "Interval is required (e.g. 1h, 30m)."],
  [{ mode: "interval", interval: " 30m " }, { kind: "interval", every: "30m" }],
  [{ mode: "interval", interval: "1h 30m" }, { kind: "interval", every: "1h 30m" }],
  [{ mode: "interval", interval: "1500ms" }, { kind: "interval", every: "1500ms" }],
  [{ mode: "interval", interval: " every day " }, { kind: "interval", every: "every day" }],
  [{ mode: "once", at: "" }, "Date & time is required."],
])("trigger %j validates to %j", (change, outcome) => {
  const result = validateTrigger({ mode: "interval", interval: "1h", cron: "", timezone: "", at: "", ...change });
  expect(result).toEqual(typeof outcome === "string" ? { ok: false, error: outcome } : { ok: true, trigger: outcome });
});

test.each([
  ["x".repeat(80), `worker: ${"x".repeat(80)}`, false],
  ["x".repeat(81), `worker: ${"x".repeat(80)}…`, true],
])("a worker prompt of %#", (prompt, summary, expandable) => {
  const payload = { kind: "worker", payload: { prompt } };
  expect(taskSummary(payload)).toBe(summary);
  expect(taskExpandable(payload)).toBe(expandable);
});

test("sequence and command tasks", () => {
  expect(taskSummary({ kind: "sequence-start", sequence: "code-task", project: "board" })).toBe("sequence: code-task · board");
  expect(taskExpandable({ kind: "sequence-start", sequence: "s", input: {} })).toBe(false);
  expect(taskExpandable({ kind: "sequence-start", sequence: "s", input: { task: "t" } })).toBe(true);
  expect(taskSummary({ kind: "command", argv: ["orlim-janitor", "sweep"] })).toBe("command: orlim-janitor sweep");
});

test.each([
  ["active", "user", "Pause"],
  ["paused", "user", "Resume"],
  ["disabled", "user", "Enable"],
  ["completed", "user", null],
  ["active", "system", "Disable"],
  ["paused", "system", "Disable"],
  ["disabled", "system", "Enable"],
  ["completed", "system", null],
])("a %s %s schedule offers %s", (status, owner, label) => {
  expect(stateActionOf(schedule({ status, owner }))?.label ?? null).toBe(label);
});

test("the System and User toggles pick the visible schedules", () => {
  const list = [schedule({ id: "s", owner: "system" }), schedule({ id: "u", owner: "board" })];
  expect(visibleSchedules(list, true, false).map((s) => s.id)).toEqual(["s"]);
  expect(visibleSchedules(list, false, true).map((s) => s.id)).toEqual(["u"]);
  expect(visibleSchedules(list, false, false)).toEqual([]);
});
