import { disabledTelemetry, setAppTelemetry } from "../../telemetry/client";
import { recordingTelemetry, type RecordingTelemetry } from "../../telemetry/testing/recording-telemetry";
import { installFakeRunner, printed, written, type FakeCliRunner, type ScriptedRun } from "../testing/fake-runner";
import * as seq from "./client";

let fake: FakeCliRunner;
let restore: () => void;
let telemetry: RecordingTelemetry;
beforeEach(() => {
  ({ fake, restore } = installFakeRunner());
  telemetry = recordingTelemetry();
  setAppTelemetry(telemetry);
});
afterEach(() => {
  restore();
  setAppTelemetry(disabledTelemetry);
  vi.useRealTimers();
});

const spec = { name: "code-task", entry: "plan", parallelism: "serial", version: 2, steps: [] };
const message = (answer: { ok: boolean; error?: Error }) => (answer.ok ? "ok" : answer.error?.message);

describe("command lines", () => {
  it.each<[string, () => Promise<unknown>, ScriptedRun, string[]]>([
    ["list with every option", () => seq.sequenceList({ project: "p", allProjects: true, context: "c", includeSystem: true }), printed([]), ["list", "--project", "p", "--all-projects", "--context", "c", "--include-system"]],
    ["list with empty options", () => seq.sequenceList({ project: "", allProjects: false }), printed([]), ["list"]],
    ["run into a working folder", () => seq.sequenceRun("fix", { a: 1 }, { workingDir: "/w" }, { title: "", context: "c1" }), printed({ id: "r" }), ["run", "fix", "--input", '{"a":1}', "--working-dir", "/w", "--context", "c1"]],
    ["run in a project", () => seq.sequenceRun("fix", null, { project: "board" }, { title: "T" }), printed({ id: "r" }), ["run", "fix", "--input", "null", "--project", "board", "--title", "T"]],
    ["runs with a filter", () => seq.sequenceRuns({ sequence: "s", statuses: ["running", "paused"], projects: [null, "p1"], archived: "exclude", contextId: "c", limit: 100 }), written([]), ["runs", "--sequence", "s", "--status", "running,paused", "--project", "none,p1", "--archived", "exclude", "--context", "c", "--limit", "100"]],
    ["runs summary with empty lists", () => seq.sequenceRunsSummary({ statuses: [], projects: [] }), written({ total: 0, projects: [] }), ["runs", "--summary"]],
    ["ack with a note and step run", () => seq.sequenceAck("g", { pick: [1] }, { note: "n", stepRunId: "sr" }), {}, ["ack", "g", "--data", '{"pick":[1]}', "--note", "n", "--step-run", "sr"]],
    ["ack with an empty note", () => seq.sequenceAck("g", {}, { note: "" }), {}, ["ack", "g", "--data", "{}"]],
    ["update with an empty title", () => seq.sequenceUpdate("r", { title: "" }), {}, ["update", "r", "--title", ""]],
    ["update with nothing", () => seq.sequenceUpdate("r", {}), {}, ["update", "r"]],
    ["retry forced", () => seq.sequenceRetry("r", true), {}, ["retry", "r", "--force"]],
    ["re-pin forced", () => seq.sequenceRePin("r", { force: true }), printed({ rePinned: true, sequencePath: "/s", inputRewritten: false }), ["update", "r", "--re-pin", "--force"]],
    ["gate form with values", () => seq.sequenceGateForm("r", { a: "b" }), printed({}), ["gate-form", "r", "--values", '{"a":"b"}']],
    ["history in a project", () => seq.sequenceHistory({ since: "2025-01-01", projectId: "p" }), written({}), ["history", "--since", "2025-01-01", "--project", "p"]],
  ])("%s", async (_, call, answer, args) => {
    fake.answer("sequence", answer);
    await call();
    expect(fake.last()?.args).toEqual(args);
    expect(fake.last()?.contextId).toBeUndefined();
    expect(fake.leftovers()).toEqual([]);
  });

  it("reads the file-based reports through --out and guards the summary", async () => {
    fake.answer("sequence", written({ total: 3, projects: [{ projectId: null, count: 3 }] }));
    expect(await seq.sequenceRunsSummary({})).toEqual({ ok: true, value: { total: 3, projects: [{ projectId: null, count: 3 }] } });
    expect(fake.last()?.out).toBe(true);
    fake.answer("sequence", written({ total: "3" }));
    expect(message(await seq.sequenceRunsSummary({}))).toBe("sequence runs --summary printed an unrecognised report");
    expect(telemetry.captures).toHaveLength(1);
  });
});

describe("exit statuses", () => {
  it.each<[string, () => Promise<{ ok: boolean; error?: Error }>, ScriptedRun, string]>([
    ["list", () => seq.sequenceList(), { code: 2, stderr: "boom\n" }, "sequence list failed (exit 2): boom"],
    ["list of a bad item", () => seq.sequenceList(), printed([spec, { name: "x" }]), "sequence list printed an unrecognised report (exit 0)"],
    ["list unparseable with stderr", () => seq.sequenceList(), { stdout: "nope", stderr: "warn" }, /^sequence list printed no usable output \(exit 0\): failed to parse JSON: .*; warn$/.source],
    ["describe missing", () => seq.sequenceDescribe("ghost"), { code: 67 }, "sequence not found: ghost"],
    ["describe failing", () => seq.sequenceDescribe("x"), { code: 2, stderr: "e" }, "sequence describe failed (exit 2): e"],
    ["describe --run failing", () => seq.sequenceDescribeRun("x", "r"), { code: 2, stderr: "e" }, "sequence describe --run failed (exit 2): e"],
    ["run with stderr", () => seq.sequenceRun("x", {}, null), { code: 2, stderr: "no such sequence" }, "no such sequence"],
    ["run without stderr", () => seq.sequenceRun("x", {}, null), { code: 2 }, "sequence run failed (exit 2)"],
    ["run that did not start", () => seq.sequenceRun("x", {}, null), { code: null }, "sequence run failed (exit null)"],
    ["runs read", () => seq.sequenceRuns({ limit: 5 }), { code: 2, stderr: "" }, "orlim-sequence exited with code 2"],
    ["ack moved on without a step run", () => seq.sequenceAck("g", {}), { code: 68, stderr: "late" }, "sequence ack failed (exit 68): late"],
    ["cancel missing", () => seq.sequenceCancel("r1"), { code: 67 }, "run not found or already terminal: r1"],
    ["cancel failing", () => seq.sequenceCancel("r1"), { code: 2, stderr: "x" }, "sequence cancel failed (exit 2): x"],
    ["retry missing", () => seq.sequenceRetry("r1"), { code: 67 }, "run not found: r1"],
    ["retry failing quietly", () => seq.sequenceRetry("r1"), { code: 3 }, "sequence retry failed (exit 3)"],
    ["resume missing", () => seq.sequenceResume("r1"), { code: 67 }, "run not found or not paused: r1"],
    ["update missing", () => seq.sequenceUpdate("r1", {}), { code: 67 }, "run not found: r1"],
    ["update failing", () => seq.sequenceUpdate("r1", {}), { code: 2, stderr: "bad" }, "bad"],
    ["gate brief failing quietly", () => seq.sequenceGateBrief("r1"), { code: 2 }, "sequence gate-brief failed (exit 2)"],
    ["re-pin failing", () => seq.sequenceRePin("r1"), { code: 2 }, "sequence update --re-pin failed (exit 2)"],
    ["archive failing", () => seq.sequenceArchive(["a"]), { code: 2, stderr: "e" }, "sequence archive failed (exit 2): e"],
    ["unarchive failing", () => seq.sequenceUnarchive(["a"]), { code: 68, stderr: "e" }, "sequence unarchive failed (exit 68): e"],
  ])("%s", async (_, call, answer, expected) => {
    fake.answer("sequence", answer);
    const text = message(await call());
    if (expected.startsWith("^")) expect(text).toMatch(new RegExp(expected));
    else expect(text).toBe(expected);
  });

  it("tells a gate that moved on by its class", async () => {
    fake.answer("sequence", { code: 68, stderr: " already answered \n" });
    const answer = await seq.sequenceAck("g", {}, { stepRunId: "sr" });
    expect(answer.ok).toBe(false);
    if (answer.ok) return;
    expect(answer.error).toBeInstanceOf(seq.GateMovedOnError);
    expect(answer.error).toMatchObject({ name: "GateMovedOnError", message: "this gate has moved on: already answered", stderr: "already answered" });
  });

  it("answers null from a program without --run", async () => {
    fake.answer("sequence", { code: 64, stderr: "unknown option --run" });
    expect(await seq.sequenceDescribeRun("x", "r")).toEqual({ ok: true, value: null });
  });

  it("still reads the archive report when some runs were not terminal", async () => {
    const report = { archived: 1, alreadyArchived: 0, notFound: 0, notTerminal: [{ id: "b", status: "running" }] };
    fake.answer("sequence", printed(report, { code: 68 }));
    expect(await seq.sequenceArchive(["a", "b"])).toEqual({ ok: true, value: report });
    expect(fake.last()?.args).toEqual(["archive", "a", "b"]);
  });

  it("archives and unarchives nothing without running the program", async () => {
    expect(await seq.sequenceArchive([])).toEqual({ ok: true, value: { archived: 0, alreadyArchived: 0, notFound: 0, notTerminal: [] } });
    expect(await seq.sequenceUnarchive([])).toEqual({ ok: true, value: { unarchived: 0, notArchived: 0, notFound: 0 } });
    expect(fake.calls).toEqual([]);
  });
});

describe("definitions", () => {
  it("remembers a described definition for 30 s per project and never a failure", async () => {
    vi.useFakeTimers();
    let code = 0;
    fake.on("sequence", () => (code === 0 ? printed(spec) : { code }));
    expect(await seq.sequenceDescribe("cache-a")).toEqual({ ok: true, value: spec });
    await seq.sequenceDescribe("cache-a");
    expect(fake.calls).toHaveLength(1);
    await seq.sequenceDescribe("cache-a", "other");
    expect(fake.calls).toHaveLength(2);
    vi.advanceTimersByTime(30_000);
    await seq.sequenceDescribe("cache-a");
    expect(fake.calls).toHaveLength(3);

    code = 2;
    await seq.sequenceDescribe("cache-b");
    code = 0;
    expect((await seq.sequenceDescribe("cache-b")).ok).toBe(true);
    expect(fake.calls).toHaveLength(5);
  });

  it("collects the shadowed built-ins from the error output", async () => {
    fake.answer("sequence", printed([spec], { stderr: "  shadowed built-in 'code-task': by project\nother line\nshadowed built-in 'docs': x\n" }));
    const answer = await seq.sequenceListWithShadows();
    expect(answer.ok && [...answer.value.shadowedBuiltins]).toEqual(["code-task", "docs"]);
  });
});
