// @vitest-environment jsdom
import { installFakeShell, type FakeRun, type FakeShell } from "../bridge/testing/fake-shell";
import { hasStrings } from "../bridge/guards";
import { disabledTelemetry, setAppTelemetry } from "../telemetry/client";
import { recordingTelemetry, type RecordingTelemetry } from "../telemetry/testing/recording-telemetry";
import { createCliHost, prewarmCliHost, type CliHost } from "./host";
import { answerSlackMs, createCliRunner, type CliRunner } from "./run";

const home = "/home/op/.orlim";
const wslBridge = {
  kind: "ready",
  distro: "Ubuntu",
  linuxHome: "/home/op/.orlim",
  windowsHome: "\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim",
};

let shell: FakeShell;
let telemetry: RecordingTelemetry;
let host: CliHost;
let runner: CliRunner;

function nativeShell(): FakeShell {
  return installFakeShell()
    .reply("orlim_root", "/src/orlim")
    .reply("orlim_use_binaries", true)
    .reply("orlim_platform", "linux")
    .reply("orlim_wsl_bridge", { kind: "notWindows" })
    .dir(`${home}/tmp`);
}

// The value after a flag in a run's arguments.
const after = (run: FakeRun, flag: string) => run.args[run.args.indexOf(flag) + 1] ?? "";

beforeEach(() => {
  shell = nativeShell();
  telemetry = recordingTelemetry();
  setAppTelemetry(telemetry);
  host = createCliHost();
  runner = createCliRunner(host);
});
afterEach(() => {
  shell.uninstall();
  setAppTelemetry(disabledTelemetry);
});

describe("runCli", () => {
  it("runs an installed program by its allow-list name and passes the exit code through", async () => {
    shell.file(`${home}/bin/dispatch`, "").program("orlim-dispatch", () => ({ code: 67, stdout: "out", stderr: "nope" }));
    expect(await runner.runCli("dispatch", ["status", "j1"])).toEqual({ code: 67, stdout: "out", stderr: "nope" });
    expect(shell.runs()[0]).toMatchObject({ program: "orlim-dispatch", args: ["status", "j1"], env: undefined });
  });

  it("runs the source checkout with bun when the program is not installed", async () => {
    shell.program("bun", () => ({ stdout: "ok" }));
    await runner.runCli("sequence", ["list"]);
    expect(shell.runs()[0]).toMatchObject({ program: "bun", args: ["/src/orlim/apps/sequence/src/cli.ts", "list"] });
  });

  it("does not ask for the file when installed programs are switched off", async () => {
    shell.reply("orlim_use_binaries", false).file(`${home}/bin/sequence`, "").program("bun", () => ({}));
    await runner.runCli("sequence", ["list"]);
    expect(shell.callsOf("plugin:fs|exists")).toHaveLength(0);
    expect(shell.runs()[0]?.program).toBe("bun");
  });

  it("remembers a missing program until the memos are forgotten", async () => {
    shell.program("bun", () => ({})).program("orlim-sequence", () => ({}));
    await runner.runCli("sequence", ["list"]);
    shell.file(`${home}/bin/sequence`, "");
    await runner.runCli("sequence", ["list"]);
    expect(shell.runs().map((r) => r.program)).toEqual(["bun", "bun"]);
    host.forgetProgramMemos();
    await runner.runCli("sequence", ["list"]);
    expect(shell.runs().at(-1)?.program).toBe("orlim-sequence");
  });

  it("finds the distribution anew after the memos are forgotten", async () => {
    const old = { ...wslBridge, distro: "Old", windowsHome: "\\\\wsl.localhost\\Old\\home\\op\\.orlim" };
    shell.reply("orlim_wsl_bridge", old).program("wsl.exe", () => ({}));
    await runner.runCli("dispatch", ["list"]);
    shell.reply("orlim_wsl_bridge", wslBridge);
    await runner.runCli("dispatch", ["list"]);
    host.forgetProgramMemos();
    await runner.runCli("dispatch", ["list"]);
    expect(shell.runs().map((r) => r.args[1])).toEqual(["Old", "Old", "Ubuntu"]);
  });

  it("asks again after a failed check instead of keeping it", async () => {
    shell.program("bun", () => ({})).program("orlim-sequence", () => ({})).refuse("plugin:fs|exists", "io error");
    await runner.runCli("sequence", ["list"]);
    shell.on("plugin:fs|exists", () => true);
    await runner.runCli("sequence", ["list"]);
    expect(shell.runs().map((r) => r.program)).toEqual(["bun", "orlim-sequence"]);
  });

  it("runs inside the distribution in WSL mode, carrying the context into it", async () => {
    shell
      .reply("orlim_wsl_bridge", wslBridge)
      .file(`${wslBridge.windowsHome}/bin/dispatch`, "")
      .program("wsl.exe", () => ({}));
    await runner.runCli("dispatch", ["list"], { contextId: "c1" });
    expect(shell.runs()[0]).toEqual({
      program: "wsl.exe",
      args: ["-d", "Ubuntu", "-e", "/home/op/.orlim/bin/dispatch", "list"],
      env: { ORLIM_CONTEXT: "c1", WSLENV: "ORLIM_CONTEXT" },
      cwd: undefined,
      timeoutMs: 30_000,
    });
  });

  it("fails instead of running on the Windows host when the run cannot be wrapped", async () => {
    shell.reply("orlim_wsl_bridge", { ...wslBridge, distro: "Bad Name" }).program("bun", () => ({}));
    const run = await runner.runCli("dispatch", ["list"]);
    expect(run.code).toBeNull();
    expect(run.stderr).toMatch(/^failed to run orlim-dispatch: /);
    expect(shell.runs()).toHaveLength(0);
  });

  it.each([
    ["a program the shell refuses", (s: FakeShell) => s, "failed to run orlim-memory: program not allowed: bun"],
    [
      "a failed native call",
      (s: FakeShell) => s.refuse("orlim_root", "boom"),
      "failed to run orlim-memory: boom",
    ],
    [
      "a home problem",
      (s: FakeShell) => s.reply("orlim_wsl_bridge", { kind: "unavailable", reason: "no distro" }),
      /^failed to run orlim-memory: Orlim is running in WSL mode, and could not reach a WSL2 distro: no distro\./,
    ],
  ])("answers code null for %s and reports it", async (_, arrange, stderr) => {
    arrange(shell);
    const run = await runner.runCli("memory", [" search ", "x"]);
    expect(run.code).toBeNull();
    expect(run.stdout).toBe("");
    expect(run.stderr).toMatch(stderr);
    expect(telemetry.captures).toHaveLength(1);
    expect(telemetry.captures[0]?.scope.command).toBe("memory search");
  });
});

describe("runs with an --out file", () => {
  beforeEach(() => shell.file(`${home}/bin/dispatch`, ""));

  it("reads the report from the last line of the file and removes it", async () => {
    shell.program("orlim-dispatch", (run) => {
      shell.file(after(run, "--out"), 'progress\n{"jobs":[]}\n');
      return {};
    });
    expect(await runner.runCliJson("dispatch", ["list"])).toEqual({ ok: true, value: { jobs: [] } });
    const out = after(shell.runs()[0]!, "--out");
    expect(out).toMatch(/^\/home\/op\/\.orlim\/tmp\/orlim-dispatch-[0-9a-f-]{36}\.json$/);
    expect(shell.files.has(out)).toBe(false);
  });

  it("fails a non-zero exit with the error output, or names the code, and still removes the file", async () => {
    shell.program("orlim-dispatch", (run) => {
      shell.file(after(run, "--out"), "{}");
      return { code: 2, stderr: "  \n" };
    });
    const answer = await runner.runCliJson("dispatch", ["list"]);
    expect(answer.ok || answer.error.message).toBe("orlim-dispatch exited with code 2");
    expect([...shell.files.keys()].filter((p) => p.includes("/tmp/"))).toEqual([]);
    expect(telemetry.captures).toHaveLength(0);
  });

  it("fails when the program wrote no file, and reports it", async () => {
    shell.program("orlim-dispatch", () => ({ code: 0 }));
    const answer = await runner.runCliJson("dispatch", ["list"]);
    expect(answer.ok || answer.error.message).toMatch(/^failed to run orlim-dispatch: failed to open file/);
    expect(telemetry.captures).toHaveLength(1);
  });

  it("keeps the text of a text report exactly, and gives errors their code", async () => {
    shell.program("orlim-dispatch", (run) => {
      shell.file(after(run, "--out"), "  line one\nline two\n");
      return {};
    });
    expect(await runner.runCliText("dispatch", ["show"])).toEqual({ ok: true, value: "  line one\nline two\n" });
    shell.program("orlim-dispatch", () => ({ code: 67, stderr: "no such job\n" }));
    expect(await runner.runCliText("dispatch", ["show"])).toEqual({
      ok: false,
      error: { message: "no such job", code: 67 },
    });
  });

  it("refuses a report of the wrong shape under its label", async () => {
    shell.program("orlim-dispatch", (run) => {
      shell.file(after(run, "--out"), '{"name":"x"}');
      return {};
    });
    const answer = await runner.runCliChecked("dispatch", ["show"], (v): v is { id: string } => hasStrings(v, "id"), "dispatch show");
    expect(answer.ok || answer.error.message).toBe("dispatch show printed an unrecognised report");
    expect(telemetry.captures[0]?.error).toMatchObject({ name: "UnrecognisedReport" });
  });
});

describe("time limits", () => {
  beforeEach(() => shell.file(`${home}/bin/dispatch`, "").file(`${home}/bin/orlim`, "").file(`${home}/bin/foreman`, ""));

  it.each([
    ["dispatch", ["stats"], 30_000],
    ["dispatch", ["list", "--status", "running"], 30_000],
    ["dispatch", ["settings", "get"], 30_000],
    ["dispatch", ["settings", "set", "--slots", "3"], 120_000],
    ["dispatch", ["circuit", "reset"], 120_000],
    ["dispatch", [], 120_000],
    ["foreman", ["check"], 30_000],
    ["foreman", ["restart", "relay"], 900_000],
    ["orlim", ["supervisor", "status"], 30_000],
    ["orlim", ["supervisor", "restart"], 900_000],
    ["orlim", ["update", "--quiescence"], 900_000],
  ] as const)("gives orlim-%s %j the limit of its kind", async (app, args, limit) => {
    shell.program(app === "orlim" ? "orlim" : `orlim-${app}`, () => ({}));
    await runner.runCli(app, args);
    expect(shell.runs()[0]?.timeoutMs).toBe(limit);
  });

  // What the shell answers for a program it ended at the limit: whatever it
  // printed before (nothing, half a report, the lines of a child that held
  // the pipes) is dropped, and every runner says the same.
  const ended = [
    ["it slept", ""],
    ["it printed half a report", '{"jobs":[{"id":'],
    ["a child it started held the pipes", "started\n"],
  ];
  it.each(ended)("fails a run ended at its limit (%s) with the one text, code null", async (_, stdout) => {
    shell.program("orlim-dispatch", () => ({ code: null, stdout, stderr: "half", timedOutAfterMs: 30_000 }));
    const text = "orlim-dispatch stats did not answer within 30 s";
    expect(await runner.runCli("dispatch", ["stats"])).toEqual({ code: null, stdout: "", stderr: text });
    expect(await runner.runCliJson("dispatch", ["stats"])).toMatchObject({ ok: false, error: { message: text } });
    expect(await runner.runCliText("dispatch", ["stats"])).toEqual({ ok: false, error: { message: text, code: null } });
    const checked = await runner.runCliChecked("dispatch", ["stats"], (v): v is { x: string } => hasStrings(v, "x"), "dispatch stats");
    expect(checked).toMatchObject({ ok: false, error: { message: text } });
    expect(shell.callsOf("plugin:fs|remove")).toHaveLength(3);  // the exchange files are still removed
  });

  it("names the limit the shell held the run to, which a test build may shorten", async () => {
    shell.program("orlim", () => ({ code: null, timedOutAfterMs: 2500 }));
    expect((await runner.runCli("orlim", [])).stderr).toBe("orlim did not answer within 2.5 s");
    shell.program("orlim-foreman", () => ({ code: null, timedOutAfterMs: 900_000 }));
    expect((await runner.runCli("foreman", ["up"])).stderr).toBe("orlim-foreman up did not answer within 900 s");
  });

  it("stops waiting for a shell that does not answer a little after the limit", async () => {
    vi.useFakeTimers();
    try {
      shell.program("orlim-dispatch", () => new Promise(() => undefined));
      const run = runner.runCli("dispatch", ["stats"]);
      await vi.advanceTimersByTimeAsync(30_000 + answerSlackMs - 1);
      let answered = false;
      void run.then(() => (answered = true));
      await vi.advanceTimersByTimeAsync(0);
      expect(answered).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await run).toEqual({ code: null, stdout: "", stderr: "orlim-dispatch stats did not answer within 30 s" });
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps a program that answers, whatever its code", async () => {
    shell.program("orlim-dispatch", () => ({ code: null, signal: 9, stdout: "x", stderr: "killed" }));
    expect(await runner.runCli("dispatch", ["stats"])).toEqual({ code: null, stdout: "x", stderr: "killed" });
  });
});

describe("staged input", () => {
  beforeEach(() => shell.file(`${home}/bin/library`, ""));

  it("hands the program a staged document under its own flag and removes it afterwards", async () => {
    let staged = "";
    shell.program("orlim-library", (run) => {
      staged = shell.files.get(after(run, "--body-file")) ?? "missing";
      return { stdout: "saved" };
    });
    const run = await runner.runCliWithStagedText("library", ["add"], "--body-file", "# Title\n", { contextId: "c" });
    expect(run.stdout).toBe("saved");
    expect(staged).toBe("# Title\n");
    expect(shell.runs()[0]?.args[2]).toMatch(/^\/home\/op\/\.orlim\/tmp\/orlim-library-[0-9a-f-]{36}\.txt$/);
    expect(shell.runs()[0]?.env).toEqual({ ORLIM_CONTEXT: "c" });
    expect([...shell.files.keys()].some((p) => p.includes("/tmp/"))).toBe(false);
  });

  it("hands the program a value as compact JSON with --file", async () => {
    let staged = "";
    shell.program("orlim-library", (run) => {
      staged = shell.files.get(after(run, "--file")) ?? "missing";
      return {};
    });
    await runner.runCliWithJsonFile("library", ["import"], { a: [1, 2], b: "é" });
    expect(staged).toBe('{"a":[1,2],"b":"é"}');
    expect([...shell.files.keys()].some((p) => p.includes("/tmp/"))).toBe(false);
  });

  it("does not run the program when the input cannot be staged", async () => {
    shell.refuse("plugin:fs|write_text_file", "forbidden path").program("orlim-library", () => ({}));
    const run = await runner.runCliWithStagedText("library", ["add"], "--body-file", "x");
    expect(run).toEqual({ code: null, stdout: "", stderr: "failed to stage input for orlim-library: forbidden path" });
    expect(shell.runs()).toHaveLength(0);
    expect(telemetry.captures[0]?.scope.command).toBe("library temp-file staging");
  });

  it("the sweep at start removes the exchange files a crash left, not those of a run out, nor anything else of the folder", async () => {
    const left = `${home}/tmp/orlim-sequence-0b8e6f4a-1c2d-4e5f-8a9b-0c1d2e3f4a5b.txt`;
    const leftReport = `${home}/tmp/orlim-orlim-11111111-2222-4333-8444-555555555555.json`;
    const others = [`${home}/tmp/notes.txt`, `${home}/tmp/orlim-sequence-draft.txt`, `${home}/tmp/orlim-sequence-0b8e6f4a-1c2d-4e5f-8a9b-0c1d2e3f4a5b.txt.bak`];
    for (const path of [left, leftReport, ...others]) shell.file(path, "x");
    let release: () => void = () => {};
    let held = "";
    shell.program("orlim-library", (run) => {
      held = after(run, "--body-file");
      return new Promise((resolve) => (release = () => resolve({ stdout: "saved" })));
    });
    const run = runner.runCliWithStagedText("library", ["add"], "--body-file", "# Title\n");
    await vi.waitFor(() => expect(held).not.toBe(""));
    await runner.sweepStagedInputs();
    expect(shell.files.has(left)).toBe(false);
    expect(shell.files.has(leftReport)).toBe(false);
    expect(shell.files.get(held)).toBe("# Title\n");
    for (const path of others) expect(shell.files.has(path)).toBe(true);
    release();
    await run;
    expect(shell.files.has(held)).toBe(false);
  });

  it("the sweep does nothing without a tmp folder", async () => {
    shell.refuse("plugin:fs|read_dir", "failed to read directory");
    await expect(runner.sweepStagedInputs()).resolves.toBeUndefined();
  });
});

describe("prewarmCliHost", () => {
  it("fills the answers the first run needs and ignores failures", async () => {
    shell.refuse("orlim_root", "no root");
    await prewarmCliHost(host);
    expect(shell.callsOf("orlim_use_binaries")).toHaveLength(1);
    expect(shell.callsOf("orlim_wsl_bridge")).toHaveLength(1);
    shell.program("orlim-dispatch", () => ({})).file(`${home}/bin/dispatch`, "").reply("orlim_root", "/src");
    await runner.runCli("dispatch", ["list"]);
    expect(shell.callsOf("orlim_use_binaries")).toHaveLength(1);
    expect(shell.callsOf("orlim_root")).toHaveLength(2);
  });
});
