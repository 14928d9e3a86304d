import { disabledTelemetry, setAppTelemetry } from "../../telemetry/client";
import { recordingTelemetry } from "../../telemetry/testing/recording-telemetry";
import { installFakeRunner, printed, type FakeCliRunner } from "../testing/fake-runner";
import {
  changedSettings,
  notRestartedWarning,
  settingsDescribe,
  settingsGet,
  settingsSet,
  type SettingDescriptor,
} from "./client";

let fake: FakeCliRunner;
let restore: () => void;
beforeEach(() => ({ fake, restore } = installFakeRunner()));
afterEach(() => restore());

const descriptor = (key: string, extra: Partial<SettingDescriptor> = {}): SettingDescriptor => ({
  key,
  flag: `--${key}`,
  label: key,
  type: "text",
  default: null,
  ...extra,
});

describe("reads", () => {
  it("parses the last stdout line of describe and get without judging its shape", async () => {
    fake.answer("dispatch", printed({ settings: [] }));
    expect(await settingsDescribe("dispatch")).toEqual({ ok: true, value: { settings: [] } });
    expect(fake.last()).toMatchObject({ app: "dispatch", args: ["settings", "describe"], out: false });
    fake.answer("orlim", printed({ anything: 1 }));
    expect(await settingsGet("orlim")).toEqual({ ok: true, value: { anything: 1 } });
  });

  it.each([
    [{ code: 2, stderr: " nope \n" }, "usage settings get failed (exit 2): nope"],
    [{ code: 0, stdout: "\n  \n" }, "no stdout to parse"],
    [{ code: 0, stdout: "{bad" }, /^failed to parse JSON: .*; line=\{bad$/],
  ])("fails %j with %s", async (run, message) => {
    fake.answer("usage", run);
    const answer = await settingsGet("usage");
    expect(answer.ok).toBe(false);
    if (!answer.ok) expect(answer.error.message).toMatch(message);
  });
});

describe("settingsSet", () => {
  it("passes every change as its flag and the value as text", async () => {
    fake.answer("dispatch", {});
    await settingsSet("dispatch", [
      { descriptor: descriptor("threshold"), value: 0.9 },
      { descriptor: descriptor("paused"), value: false },
      { descriptor: descriptor("kinds", { type: "multi-enum" }), value: ["a", "b"] },
      { descriptor: descriptor("name"), value: "" },
    ]);
    expect(fake.last()?.args).toEqual(["settings", "set", "--threshold", "0.9", "--paused", "false", "--kinds", "a,b", "--name", ""]);
  });

  it.each([
    [{ code: 0 }, { ok: true, value: { warning: null } }],
    [
      { code: 69, stderr: "warming up\nsettings set: dispatch restart skipped\nbecause a job runs\n" },
      { ok: true, value: { warning: "dispatch restart skipped because a job runs" } },
    ],
    [{ code: 69, stderr: "" }, { ok: true, value: { warning: "the services were not restarted" } }],
    [{ code: 69, stderr: "one\nlast words\n" }, { ok: true, value: { warning: "last words" } }],
    [{ code: 2, stderr: "bad flag\n" }, { ok: false, message: "bad flag" }],
    [{ code: 2, stderr: "" }, { ok: false, message: "worker settings set failed (exit 2)" }],
  ])("answers exit %j as %j", async (run, expected) => {
    fake.answer("worker", run);
    const answer = await settingsSet("worker", []);
    if ("message" in expected) expect(answer.ok || answer.error.message).toBe(expected.message);
    else expect(answer).toEqual(expected);
  });

  it("keeps a write-only value out of what it reports when the program cannot start", async () => {
    const telemetry = recordingTelemetry();
    setAppTelemetry(telemetry);
    const log = vi.spyOn(console, "error");
    try {
      fake.on("relay", () => {
        throw "program not allowed: orlim-relay";
      });
      const secret = "https://hooks.example.invalid/T0/s3cret";
      const answer = await settingsSet("relay", [{ descriptor: descriptor("webhookUrl", { writeOnly: true }), value: secret }]);
      expect(answer.ok || answer.error.message).toBe("failed to run orlim-relay: program not allowed: orlim-relay");
      expect(telemetry.captures).toHaveLength(1);
      const reported = JSON.stringify(telemetry.captures, (_, v: unknown) => (v instanceof Error ? { message: v.message, stack: v.stack } : v));
      expect(reported).not.toContain("s3cret");
      expect(JSON.stringify(log.mock.calls)).not.toContain("s3cret");
    } finally {
      setAppTelemetry(disabledTelemetry);
    }
  });

  it.each([
    ["the last marker", "settings set: first\nsettings set: second", "second"],
    ["a marker at the very start", "settings set: only", "only"],
    ["the lines after the marker, joined", "warn\r\nsettings set: restart\r\nfailed: busy\n", "restart failed: busy"],
    ["no marker at a line start: the last line", "prefix settings set: not at a line start", "prefix settings set: not at a line start"],
    ["an empty reason after the marker", "settings set: ", "the services were not restarted"],
    ["an empty reason after a marker on a later line", "warning: x\nsettings set: \n", "the services were not restarted"],
    ["no error output", "  \n", "the services were not restarted"],
  ])("the warning of an exit 69: %s", (_, stderr, warning) => {
    expect(notRestartedWarning(stderr)).toBe(warning);
  });
});

describe("changedSettings", () => {
  const schema = {
    settings: [
      descriptor("a", { default: 5 }),
      descriptor("b", { type: "boolean", default: false }),
      descriptor("kinds", { type: "multi-enum", default: ["x"] }),
    ],
  };

  it("compares each value, or its default, in schema order and never sends unknown keys", () => {
    expect(changedSettings(schema, {}, { a: 5, extra: 1 })).toEqual([]);
    expect(changedSettings(schema, { b: true }, { b: false })).toEqual([{ descriptor: schema.settings[1], value: false }]);
    expect(changedSettings(schema, { a: 1 }, {}).map((c) => [c.descriptor.key, c.value])).toEqual([["a", 5]]);
  });

  it.each([
    [["a", "b"], ["b", "a"], false],
    [["a", "b"], "b,a", false],
    [["a"], ["a", "b"], true],
    ["", [], false],
  ])("multi-choice %j against stored %j changed: %s", (draft, stored, changed) => {
    expect(changedSettings(schema, { kinds: stored }, { kinds: draft }).length > 0).toBe(changed);
  });
});
