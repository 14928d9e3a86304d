// Opening a terminal for a dispatch job's session or a setup step. Every
// argument is checked against a narrow pattern before it reaches a launcher.
import { isDistroName, type WslBridge } from "../backend/wsl-paths";
import type { CliResult } from "../bridge/cli-result";
import { hasStrings } from "../bridge/guards";
import { decodeCliReport } from "./report";
import { err, errorMessage, ok, type Result } from "../bridge/result";
import { cliHost, type CliHost, type Platform } from "./host";
import { createCliRunner, withinLimit } from "./run";
import { programTimeLimitMs, unansweredText } from "../utils/input-limits";
import { posixCommandLine } from "../utils/shell-quote";

export interface JobAttachReport {
  jobId: string;
  multiplexer: string;
  session: string;
  attach: string[];
}

export interface TerminalLaunch {
  program: string;
  args: string[];
}

export interface TerminalPlan {
  launches: TerminalLaunch[];
  // What the operator is told to run when no launch works.
  command: string;
}

export const setupTerminalActions: Readonly<Record<string, readonly string[]>> = {
  "gh-auth-login": ["gh", "auth", "login"],
};

const jobIdPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const attachItemPattern = /^[A-Za-z0-9_.:/=@+-]+$/;

export function isJobId(id: string): boolean {
  return jobIdPattern.test(id);
}

export function isAttachArgv(value: unknown): value is string[] {
  return (
    Array.isArray(value) &&
    value.length > 0 &&
    value.every((item) => typeof item === "string" && attachItemPattern.test(item)) &&
    !(value[0] as string).startsWith("-")
  );
}

function isAttachReportFor(jobId: string) {
  return (value: unknown): value is JobAttachReport =>
    hasStrings(value, "jobId", "multiplexer", "session") &&
    value.jobId === jobId &&
    value.multiplexer !== "" &&
    value.session !== "" &&
    isAttachArgv((value as { attach?: unknown }).attach);
}

const runItYourself = (jobId: string) => ` Run it yourself: ${posixCommandLine(["orlim-dispatch", "terminal", jobId])}`;

// The platform and distribution refusals shared by both kinds of terminal.
function platformRefusal(platform: Platform | null, bridge: WslBridge | null): string | null {
  if (platform === null) return "Board could not tell which platform it is running on.";
  if (platform === "windows") {
    if (!bridge) return "Board is on Windows with no WSL2 bridge to open a terminal into.";
    if (!isDistroName(bridge.distro)) return `"${bridge.distro}" is not a distro name board will spawn.`;
  }
  return null;
}

// The refusal text for a job terminal, or null when it may be opened.
export function planJobTerminal(jobId: string, platform: Platform | null, bridge: WslBridge | null): string | null {
  const reason = !isJobId(jobId)
    ? `"${jobId}" is not a job id board will hand to a terminal.`
    : platformRefusal(platform, bridge);
  return reason === null ? null : reason + runItYourself(jobId);
}

export function buildJobTerminal(
  jobId: string,
  platform: Platform,
  bridge: WslBridge | null,
  report: unknown,
): Result<TerminalPlan, string> {
  const refusal = planJobTerminal(jobId, platform, bridge);
  if (refusal !== null) return err(refusal);
  if (!isAttachReportFor(jobId)(report))
    return err(`The job's attach command is not one board will hand to a terminal.${runItYourself(jobId)}`);
  const command = report.attach.join(" ");
  return ok({ command, launches: terminalLaunches(platform, bridge?.distro ?? "", report.attach, command) });
}

export function terminalLaunches(
  platform: Platform,
  distro: string,
  argv: readonly string[],
  command: string,
): TerminalLaunch[] {
  switch (platform) {
    case "windows":
      return [
        { program: "wt.exe", args: ["new-tab", "--", "wsl.exe", "-d", distro, "-e", ...argv] },
        { program: "cmd.exe", args: ["/c", "start", "", "wsl.exe", "-d", distro, "-e", ...argv] },
      ];
    case "macos":
      // The command passed the attach pattern or is a fixed setup command: no quotes inside.
      return [
        {
          program: "osascript",
          args: ["-e", ['tell application "Terminal"', "  activate", `  do script "${command}"`, "end tell"].join("\n")],
        },
      ];
    case "linux":
      return [{ program: "x-terminal-emulator", args: ["-e", ...argv] }];
  }
}

const refused = (stderr: string): CliResult => ({ code: null, stdout: "", stderr });

// Tries each launch in turn; when none works, the text ends with the plan's command.
// A launcher that exits 0, or still runs at the hand-over limit (a terminal
// that stays in the foreground), has opened the terminal; the board never ends it.
export async function launchTerminal(plan: TerminalPlan, host: CliHost = cliHost): Promise<CliResult> {
  const notes: string[] = [];
  const limitMs = programTimeLimitMs.launch;
  for (const launch of plan.launches) {
    try {
      const out = await withinLimit(host.ops.execute(launch.program, launch.args, { kind: "launch", timeoutMs: limitMs }), limitMs);
      if (out.code === 0 || out.handedOverAfterMs !== null) return { code: 0, stdout: out.stdout, stderr: out.stderr };
      if (out.timedOutAfterMs !== null) {
        notes.push(unansweredText(launch.program, [], out.timedOutAfterMs));
        continue;
      }
      const detail = out.stderr.trim();
      notes.push(`${launch.program} exited ${out.code ?? "without a code"}${detail === "" ? "" : `: ${detail}`}`);
    } catch (error) {
      notes.push(`${launch.program} did not start: ${errorMessage(error)}`);
    }
  }
  return refused(`could not open a terminal (${notes.join("; ")}). Run it yourself: ${plan.command}`);
}

// The platform and, on Windows, the bridge; a failed read is the answer.
async function terminalTarget(
  host: CliHost,
): Promise<Result<{ platform: Platform | null; bridge: WslBridge | null }, CliResult>> {
  try {
    const platform = await host.platform();
    if (platform !== "windows") return ok({ platform, bridge: null });
    const home = await host.home();
    return ok({ platform, bridge: home.mode === "wsl" ? home.bridge : null });
  } catch (error) {
    return err(refused(`failed to open a terminal: ${errorMessage(error)}`));
  }
}

export async function openJobTerminal(jobId: string, host: CliHost = cliHost): Promise<CliResult> {
  const target = await terminalTarget(host);
  if (!target.ok) return target.error;
  const { platform, bridge } = target.value;
  const refusal = planJobTerminal(jobId, platform, bridge);
  if (refusal !== null || platform === null) return refused(refusal ?? "");
  const run = await createCliRunner(host).runCli("dispatch", ["terminal", jobId]);
  const report = decodeCliReport(run, isAttachReportFor(jobId), "dispatch terminal");
  if (!report.ok)
    return refused(`could not read the job's terminal: ${report.error.message}.${runItYourself(jobId)}`);
  const plan = buildJobTerminal(jobId, platform, bridge, report.value);
  if (!plan.ok) return refused(plan.error);
  return launchTerminal(plan.value, host);
}

export async function openSetupTerminal(actionId: string, command: string, host: CliHost = cliHost): Promise<CliResult> {
  const tail = ` Run it yourself in a terminal: ${command}`;
  const words = Object.hasOwn(setupTerminalActions, actionId) ? setupTerminalActions[actionId] : undefined;
  if (!words) return refused(`"${actionId}" is not a step board knows how to open a terminal for.${tail}`);
  const target = await terminalTarget(host);
  if (!target.ok) return target.error;
  const { platform, bridge } = target.value;
  const refusal = platformRefusal(platform, bridge);
  if (refusal !== null || platform === null) return refused((refusal ?? "") + tail);
  const plan: TerminalPlan = {
    command: words.join(" "),
    launches: terminalLaunches(platform, bridge?.distro ?? "", words, words.join(" ")),
  };
  return launchTerminal(plan, host);
}
