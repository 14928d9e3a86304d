// @vitest-environment jsdom
import type { ProgramOutput } from "../bridge/native";
import { installFakeShell, type FakeShell } from "../bridge/testing/fake-shell";
import { disabledTelemetry, setAppTelemetry } from "../telemetry/client";
import { recordingTelemetry } from "../telemetry/testing/recording-telemetry";
import { createCliHost, type CliHost } from "./host";
import { spawnProgram, type CliStreamEvent } from "./spawn";
import { isAttachArgv, openJobTerminal, openSetupTerminal, terminalLaunches } from "./terminal";

const jobId = "0B8E6F4A-1C2D-4E5F-8A9B-0C1D2E3F4A5B";
const report = (overrides: object = {}) =>
  JSON.stringify({ jobId, multiplexer: "tmux", session: "orlim-j1", attach: ["tmux", "attach", "-t", "orlim-j1"], ...overrides });
const wsl = {
  kind: "ready",
  distro: "Ubuntu",
  linuxHome: "/home/op/.orlim",
  windowsHome: "\\\\wsl.localhost\\Ubuntu\\home\\op\\.orlim",
};

let shell: FakeShell;
let host: CliHost;

function onPlatform(platform: string | null): FakeShell {
  return installFakeShell()
    .reply("orlim_root", "/src/orlim")
    .reply("orlim_use_binaries", true)
    .reply("orlim_platform", platform)
    .reply("orlim_wsl_bridge", platform === "windows" ? wsl : { kind: "notWindows" })
    .file("/home/op/.orlim/bin/dispatch", "")
    .file(`${wsl.windowsHome}/bin/dispatch`, "");
}

beforeEach(() => setAppTelemetry(recordingTelemetry()));
afterEach(() => {
  shell.uninstall();
  setAppTelemetry(disabledTelemetry);
});

describe("openJobTerminal", () => {
  it("attaches to the job's session in the Linux terminal, accepting an id in capitals", async () => {
    shell = onPlatform("linux").program("orlim-dispatch", () => ({ stdout: report() })).program("x-terminal-emulator", () => ({}));
    host = createCliHost();
    expect((await openJobTerminal(jobId, host)).code).toBe(0);
    expect(shell.runs().map((r) => [r.program, ...r.args])).toEqual([
      ["orlim-dispatch", "terminal", jobId],
      ["x-terminal-emulator", "-e", "tmux", "attach", "-t", "orlim-j1"],
    ]);
  });

  it("refuses an id that is not a UUID without asking the dispatch program", async () => {
    shell = onPlatform("linux");
    host = createCliHost();
    const short = jobId.slice(1);
    const answer = await openJobTerminal(short, host);
    expect(answer).toEqual({
      code: null,
      stdout: "",
      stderr: `"${short}" is not a job id board will hand to a terminal. Run it yourself: orlim-dispatch terminal ${short}`,
    });
    expect(shell.runs()).toHaveLength(0);
  });

  it.each([
    ["a report for another job", { jobId: "11111111-2222-3333-4444-555555555555" }],
    ["an attach list starting with an option", { attach: ["-L", "x"] }],
    ["an item with a blank", { attach: ["tmux", "attach -t x"] }],
    ["an item with a semicolon", { attach: ["tmux", "a;rm"] }],
    ["an empty attach list", { attach: [] }],
    ["an empty session", { session: "" }],
  ])("refuses %s", async (_, overrides) => {
    shell = onPlatform("linux").program("orlim-dispatch", () => ({ stdout: report(overrides) })).program("x-terminal-emulator", () => ({}));
    host = createCliHost();
    const answer = await openJobTerminal(jobId, host);
    expect(answer.code).toBeNull();
    expect(answer.stderr).toMatch(/^could not read the job's terminal: dispatch terminal printed an unrecognised report/);
    expect(answer.stderr).toMatch(new RegExp(`\\. Run it yourself: orlim-dispatch terminal ${jobId}$`));
    expect(shell.runs().map((r) => r.program)).toEqual(["orlim-dispatch"]);
  });

  it("refuses when the platform is unknown", async () => {
    shell = onPlatform(null);
    host = createCliHost();
    expect((await openJobTerminal(jobId, host)).stderr).toBe(
      `Board could not tell which platform it is running on. Run it yourself: orlim-dispatch terminal ${jobId}`,
    );
  });

  it("falls back from Windows Terminal to cmd.exe, inside the distribution", async () => {
    shell = onPlatform("windows")
      .program("wsl.exe", () => ({ stdout: report() }))
      .program("cmd.exe", () => ({ code: 0 }));
    host = createCliHost();
    expect((await openJobTerminal(jobId, host)).code).toBe(0);
    expect(shell.runs().at(-1)?.args).toEqual(["/c", "start", "", "wsl.exe", "-d", "Ubuntu", "-e", "tmux", "attach", "-t", "orlim-j1"]);
  });

  // The first launcher's answer: opened (nothing else tried), or a note and the next launcher.
  it.each<[string, Partial<ProgramOutput>, number | null, string[]]>([
    ["exits 0", { code: 0 }, 0, ["wt.exe"]],
    ["still runs at the hand-over limit, left running", { code: null, stdout: "tab", handedOverAfterMs: 5000 }, 0, ["wt.exe"]],
    ["exits 1", { code: 1, stderr: "no session" }, null, ["wt.exe", "cmd.exe"]],
    ["ended at a time limit by a shell that does not hand over", { code: null, timedOutAfterMs: 5000 }, null, ["wt.exe", "cmd.exe"]],
  ])("a launcher that %s", async (_, wt, code, launched) => {
    shell = onPlatform("windows")
      .program("wsl.exe", () => ({ stdout: report() }))
      .program("wt.exe", () => wt)
      .program("cmd.exe", () => ({ code: 2 }));
    host = createCliHost();
    const answer = await openJobTerminal(jobId, host);
    expect(answer.code).toBe(code);
    const launches = shell.runs().slice(1);
    expect(launches.map((r) => r.program)).toEqual(launched);
    // Each launch is limited until it hands over, never run to the program ceiling.
    for (const run of launches) expect(run).toMatchObject({ kind: "launch", timeoutMs: 5000 });
    if (code === null) expect(answer.stderr).toMatch(/^could not open a terminal \(wt\.exe (exited 1: no session|did not answer within 5 s); cmd\.exe exited 2\)/);
  });

  it("names every failed launch in order when none works", async () => {
    shell = onPlatform("windows")
      .program("wsl.exe", () => ({ stdout: report() }))
      .program("cmd.exe", () => ({ code: 1, stderr: "no console\n" }));
    host = createCliHost();
    expect((await openJobTerminal(jobId, host)).stderr).toBe(
      "could not open a terminal (wt.exe did not start: program not allowed: wt.exe; cmd.exe exited 1: no console). " +
        "Run it yourself: tmux attach -t orlim-j1",
    );
  });
});

describe("openSetupTerminal", () => {
  it("runs the fixed command of a known step", async () => {
    shell = onPlatform("linux").program("x-terminal-emulator", () => ({}));
    host = createCliHost();
    expect((await openSetupTerminal("gh-auth-login", "gh auth login", host)).code).toBe(0);
    expect(shell.runs()[0]?.args).toEqual(["-e", "gh", "auth", "login"]);
  });

  it.each([
    ["an unknown step", "rm-rf", "linux", '"rm-rf" is not a step board knows how to open a terminal for.'],
    ["Windows without a bridge", "gh-auth-login", "windows-native", "Board is on Windows with no WSL2 bridge to open a terminal into."],
  ])("refuses %s and tells the operator what to run", async (_, action, platform, reason) => {
    shell = onPlatform(platform === "windows-native" ? "windows" : platform);
    if (platform === "windows-native") shell.reply("orlim_wsl_bridge", { kind: "notWindows" });
    host = createCliHost();
    expect((await openSetupTerminal(action, "gh auth login", host)).stderr).toBe(
      `${reason} Run it yourself in a terminal: gh auth login`,
    );
  });

  it("ends a failed launch with the step's own command, not the caller's", async () => {
    shell = onPlatform("linux").program("x-terminal-emulator", () => ({ code: 127 }));
    host = createCliHost();
    expect((await openSetupTerminal("gh-auth-login", "wsl -d Ubuntu -- gh auth login", host)).stderr).toBe(
      "could not open a terminal (x-terminal-emulator exited 127). Run it yourself: gh auth login",
    );
  });
});

describe("terminal launches", () => {
  it("drives Terminal on macOS with a four-line script", () => {
    expect(terminalLaunches("macos", "", ["tmux", "attach"], "tmux attach")).toEqual([
      { program: "osascript", args: ["-e", 'tell application "Terminal"\n  activate\n  do script "tmux attach"\nend tell'] },
    ]);
  });

  it.each([
    [["tmux", "attach", "-t", "s:1", "user@host", "a/b=c+d"], true],
    [[], false],
    [["-L", "x"], false],
    [["tmux", 'a"b'], false],
    [["tmux", "$(id)"], false],
    ["tmux attach", false],
  ])("isAttachArgv(%j) is %s", (value, expected) => {
    expect(isAttachArgv(value)).toBe(expected);
  });
});

describe("spawnProgram", () => {
  it("streams lines and the closing code", async () => {
    shell = installFakeShell().spawnable("bun", (_run, send) => {
      send({ event: "Stdout", payload: "building" });
      send({ event: "Stderr", payload: "warn" });
      send({ event: "Terminated", payload: { code: null, signal: 9 } });
    });
    const events: CliStreamEvent[] = [];
    const closed = new Promise<void>((resolve) =>
      spawnProgram("bun", ["build.ts", "--install"], (e) => {
        events.push(e);
        if (e.kind === "close") resolve();
      }),
    );
    await closed;
    expect(events).toEqual([
      { kind: "stdout", line: "building" },
      { kind: "stderr", line: "warn" },
      { kind: "close", code: null },
    ]);
    expect(shell.callsOf("plugin:shell|spawn")[0]).toMatchObject({ program: "bun", args: ["build.ts", "--install"], options: { idleMs: 600_000, timeoutMs: 14_400_000 } });
  });
});
