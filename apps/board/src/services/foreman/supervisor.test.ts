import { describe, expect, it } from "vitest";
import type { CliResult } from "../../bridge/cli-result";
import { supervisorRestart, supervisorStart, supervisorStatus } from "./supervisor";

const result = (code: number | null, stdout = "", stderr = ""): CliResult => ({ code, stdout, stderr });

function scripted(answers: Record<string, CliResult | (() => CliResult)>) {
  const calls: string[] = [];
  const run = async (args: readonly string[]) => {
    const verb = args[0] ?? "";
    calls.push(verb);
    const answer = answers[verb];
    if (!answer) throw new Error(`unexpected ${verb}`);
    return typeof answer === "function" ? answer() : answer;
  };
  return { run, calls };
}

describe("supervisor actions", () => {
  it.each([
    [result(0, " started \n"), "ok: started"],
    [result(1, "partial", " no launchd \n"), "no launchd"],
    [result(1, " partial \n"), "partial"],
    [result(3), "orlim supervisor start exited 3"],
    [result(null), "orlim supervisor start exited -1"],
  ])("start answering %j", async (run, expected) => {
    const answer = await supervisorStart(async () => run);
    expect(answer.ok ? `ok: ${answer.value}` : answer.error.message).toBe(expected);
  });

  it("decodes the status report and refuses one without loaded", async () => {
    expect(await supervisorStatus(async () => result(0, '{"label":"com.orlim.watch","loaded":true}'))).toEqual({
      ok: true,
      value: { label: "com.orlim.watch", loaded: true },
    });
    const bad = await supervisorStatus(async () => result(0, '{"label":"x"}'));
    expect(bad.ok || bad.error.message).toMatch(/^orlim supervisor status printed an unrecognised report/);
  });
});

describe("supervisorRestart", () => {
  it("answers the restart itself unless it exits 2", async () => {
    const done = scripted({ restart: result(0, "restarted") });
    expect(await supervisorRestart({ run: done.run })).toEqual({ ok: true, value: "restarted" });
    expect(done.calls).toEqual(["restart"]);

    const failed = scripted({ restart: result(1, "", "boom") });
    const answer = await supervisorRestart({ run: failed.run });
    expect(answer.ok || answer.error.message).toBe("boom");
    expect(failed.calls).toEqual(["restart"]);
  });

  it("on exit 2 stops, waits for the unload and starts", async () => {
    let reads = 0;
    const s = scripted({
      restart: result(2),
      stop: result(0, "stopped"),
      status: () => result(0, JSON.stringify({ label: "watch", loaded: ++reads < 3 })),
      start: result(0, "started"),
    });
    const sleeps: number[] = [];
    const answer = await supervisorRestart({ run: s.run, sleep: async (ms) => void sleeps.push(ms), now: () => 0 });
    expect(answer).toEqual({ ok: true, value: "started" });
    expect(s.calls).toEqual(["restart", "stop", "status", "status", "status", "start"]);
    expect(sleeps).toEqual([1000, 1000]);
  });

  it("gives up at the deadline and never starts on top of a loaded supervisor", async () => {
    let clock = 0;
    const s = scripted({
      restart: result(2),
      stop: result(0),
      status: result(0, JSON.stringify({ label: "com.orlim.watch", loaded: true })),
      start: result(0),
    });
    const answer = await supervisorRestart({
      run: s.run,
      now: () => clock,
      sleep: async (ms) => {
        clock += ms;
      },
    });
    expect(answer.ok || answer.error.message).toBe(
      "com.orlim.watch was still loaded 30000ms after the stop; not starting on top of it",
    );
    expect(s.calls.filter((c) => c === "status")).toHaveLength(31);
    expect(s.calls).not.toContain("start");
  });

  it("stops at a failed stop or a failed status read", async () => {
    const stop = scripted({ restart: result(2), stop: result(1, "", "cannot stop") });
    const a = await supervisorRestart({ run: stop.run });
    expect(a.ok || a.error.message).toBe("cannot stop");
    const read = scripted({ restart: result(2), stop: result(0), status: result(1, "", "no status") });
    const b = await supervisorRestart({ run: read.run });
    expect(b.ok || b.error.message).toMatch(/orlim supervisor status printed no usable output/);
    expect(read.calls).not.toContain("start");
  });
});
