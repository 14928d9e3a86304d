// Running the orchestrator's programs. Nothing here throws: every failure
// becomes a CliResult with code null or a not-ok Result with a message.
import type { CliResult } from "../bridge/cli-result";
import type { Guard } from "../bridge/guards";
import { parseLastJsonLineInSlices, unrecognisedReportText } from "../bridge/report";
import { err, errorMessage, failWith, ok, type Result } from "../bridge/result";
import { startTimer, type RunRecord } from "../bridge/timing";
import { reportCliFailure, reportUnrecognisedReport } from "../telemetry/reporters";
import { answerKind, programLabel, programTimeLimitMs, unansweredText } from "../utils/input-limits";
import { runStarted } from "../utils/runs-out";
import { cliHost, type CliHost } from "./host";
import { cliProgramName, planCliCommand, type CliRunOptions } from "./plan";


export interface TempExchange {
  // The file as the board reaches it, and as the program sees it.
  host: string;
  cli: string;
}

export interface CliTextError {
  message: string;
  code: number | null;
}

export interface CliRunner {
  runCli(app: string, args: readonly string[], options?: CliRunOptions): Promise<CliResult>;
  runCliJson(app: string, args: readonly string[], options?: CliRunOptions): Promise<Result<unknown>>;
  runCliText(app: string, args: readonly string[], options?: CliRunOptions): Promise<Result<string, CliTextError>>;
  runCliChecked<T>(
    app: string,
    args: readonly string[],
    guard: Guard<T>,
    label: string,
    options?: CliRunOptions,
  ): Promise<Result<T>>;
  withStagedText(app: string, text: string, use: (cliPath: string) => Promise<CliResult>): Promise<CliResult>;
  runCliWithStagedText(
    app: string,
    args: readonly string[],
    flag: string,
    text: string,
    options?: CliRunOptions,
  ): Promise<CliResult>;
  runCliWithJsonFile(app: string, args: readonly string[], value: unknown, options?: CliRunOptions): Promise<CliResult>;
  tempExchangePaths(app: string, extension: "json" | "txt"): Promise<TempExchange>;
  /** Removes the exchange files in the home's tmp folder that no run of this page holds: what a crash during a run left. */
  sweepStagedInputs(): Promise<void>;
}

const failedRun = (app: string, error: unknown): CliResult => ({
  code: null,
  stdout: "",
  stderr: `failed to run ${cliProgramName(app)}: ${errorMessage(error)}`,
});

const runLabel = (app: string, args: readonly string[]) => `${app} ${(args[0] ?? "").trim()}`.trim();

/** What a run ended at its time limit answers in `stderr` (and its `code` is null). */
export function didNotAnswerText(app: string, args: readonly string[], limitMs: number): string {
  return unansweredText(cliProgramName(app), args, limitMs);
}

const didNotAnswer = /^orlim(-[a-z][a-z0-9-]*)?( \S+)? did not answer within \d+(\.\d)? s$/;

/** Whether the run was ended at its time limit: its failure is then told in exactly those words. */
export function isUnansweredRun(run: CliResult): boolean {
  return run.code === null && didNotAnswer.test(run.stderr);
}

/**
 * How much later than a run's limit the page stops waiting for the shell's
 * answer: the shell answers at the limit (and its grace to end the program),
 * but a run queued behind hung ones on a full pool answers only once a thread
 * is free. The shell then never starts it.
 */
export const answerSlackMs = 5_000;

type Executed = Awaited<ReturnType<CliHost["ops"]["execute"]>>;

/** The shell's answer, or one that says the run did not answer once the page has waited its limit and the slack. */
export function withinLimit(run: Promise<Executed>, limitMs: number): Promise<Executed> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<Executed>((resolve) => {
    timer = setTimeout(
      () => resolve({ code: null, signal: null, stdout: "", stderr: "", timedOutAfterMs: limitMs, handedOverAfterMs: null }),
      limitMs + answerSlackMs,
    );
  });
  return Promise.race([run, late]).finally(() => clearTimeout(timer));
}

// The name of an exchange file: "orlim-<app>-<uuid>.json" or ".txt".
const exchangeName = /^orlim-[a-z][a-z0-9-]*-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.(json|txt)$/;

export function createCliRunner(host: CliHost): CliRunner {
  const { ops } = host;
  // The exchange files of the runs out (their host paths): the sweep leaves them alone.
  const exchangesOut = new Set<string>();
  const removeQuietly = (path: string) => ops.removeFile(path).catch(() => undefined);
  // Removes a run's exchange file once the run is done with it; a failure goes to `failed`.
  const letGo = async (paths: TempExchange, failed: (error: unknown) => void = () => undefined) => {
    await ops.removeFile(paths.host).catch(failed);
    exchangesOut.delete(paths.host);
  };
  const record = (kind: RunRecord["kind"], app: string, args: readonly string[], program = ""): RunRecord => ({
    kind,
    app,
    firstArg: args[0] ?? "",
    program,
  });

  const tempExchangePaths = async (app: string, extension: "json" | "txt"): Promise<TempExchange> => {
    const name = `orlim-${app}-${ops.randomUUID()}.${extension}`;
    const [tmp, home] = await Promise.all([host.tmpDir(), host.home()]);
    const paths = { host: await ops.joinPath(tmp, name), cli: `${home.cliDir}/tmp/${name}` };
    exchangesOut.add(paths.host);
    return paths;
  };

  const sweepStagedInputs = async () => {
    let tmp: string;
    let entries: Awaited<ReturnType<CliHost["ops"]["readDir"]>>;
    try {
      tmp = await host.tmpDir();
      entries = await ops.readDir(tmp);
    } catch {
      // No home or no tmp folder yet: nothing was left there.
      return;
    }
    for (const entry of entries) {
      if (!entry.isFile || entry.isSymlink || !exchangeName.test(entry.name)) continue;
      const path = await ops.joinPath(tmp, entry.name).catch(() => null);
      if (path !== null && !exchangesOut.has(path)) await removeQuietly(path);
    }
  };

  const runCli: CliRunner["runCli"] = async (app, args, options = {}) => {
    const timer = startTimer();
    const ended = runStarted(programLabel(cliProgramName(app), args));
    let program = "";
    try {
      const [root, useBinaries, home] = await Promise.all([host.root(), host.useBinaries(), host.home()]);
      timer.mark("resolve");
      const useBinary = useBinaries && (await host.binaryExists(app));
      timer.mark("binaryExists");
      const plan = planCliCommand({
        app,
        args,
        root,
        useBinary,
        bridge: home.mode === "wsl" ? home.bridge : null,
        contextId: options.contextId,
      });
      if (!plan.ok) throw new Error(plan.error);
      program = plan.value.program;
      const timeoutMs = programTimeLimitMs.answer[answerKind(app, args)];
      const out = await withinLimit(
        ops.execute(program, plan.value.args, { ...(plan.value.env ? { env: plan.value.env } : {}), timeoutMs }),
        timeoutMs,
      );
      timer.mark("execute");
      // What a hung program printed before it was ended is no answer.
      if (out.timedOutAfterMs !== null) return { code: null, stdout: "", stderr: didNotAnswerText(app, args, out.timedOutAfterMs) };
      return { code: out.code, stdout: out.stdout, stderr: out.stderr };
    } catch (error) {
      reportCliFailure(runLabel(app, args), error);
      return failedRun(app, error);
    } finally {
      ended();
      timer.done(record("cli", app, args, program));
    }
  };

  // The shared part of the --out runs: the file's text, or the failure.
  const runWithOut = async (
    kind: "cliJson" | "cliText",
    app: string,
    args: readonly string[],
    options: CliRunOptions,
  ): Promise<Result<string, CliTextError & { cause?: unknown }>> => {
    const timer = startTimer();
    let paths: TempExchange | null = null;
    const broken = (error: unknown) => {
      reportCliFailure(runLabel(app, args), error);
      return err({ message: failedRun(app, error).stderr, code: null, cause: error });
    };
    try {
      try {
        paths = await tempExchangePaths(app, kind === "cliJson" ? "json" : "txt");
      } catch (error) {
        return broken(error);
      }
      timer.mark("pathResolve");
      const run = await runCli(app, [...args, "--out", paths.cli], options);
      timer.mark("run");
      if (run.code !== 0)
        return err({ message: run.stderr.trim() || `${cliProgramName(app)} exited with code ${run.code}`, code: run.code });
      try {
        const text = await ops.readTextFile(paths.host);
        timer.mark("readFile");
        return ok(text);
      } catch (error) {
        return broken(error);
      }
    } finally {
      if (paths) {
        await letGo(paths);
        timer.mark("remove");
      }
      timer.done(record(kind, app, args));
    }
  };

  const runCliJson: CliRunner["runCliJson"] = async (app, args, options = {}) => {
    const text = await runWithOut("cliJson", app, args, options);
    if (!text.ok) return failWith(text.error.message, text.error.cause);
    // The file's last non-empty line is the report.
    return parseLastJsonLineInSlices(text.value);
  };

  const runCliText: CliRunner["runCliText"] = async (app, args, options = {}) => {
    const text = await runWithOut("cliText", app, args, options);
    return text.ok ? text : err({ message: text.error.message, code: text.error.code });
  };

  const runCliChecked: CliRunner["runCliChecked"] = async (app, args, guard, label, options = {}) => {
    const report = await runCliJson(app, args, options);
    if (!report.ok) return report;
    if (!guard(report.value)) {
      const message = unrecognisedReportText(label);
      reportUnrecognisedReport(label, message);
      return failWith(message);
    }
    return ok(report.value);
  };

  const stage = async (app: string, extension: "json" | "txt", text: () => string) => {
    let paths: TempExchange | null = null;
    try {
      paths = await tempExchangePaths(app, extension);
      await ops.writeTextFile(paths.host, text());
      return ok(paths);
    } catch (error) {
      if (paths) await letGo(paths);
      reportCliFailure(`${app} temp-file staging`, error);
      return err({
        code: null,
        stdout: "",
        stderr: `failed to stage input for ${cliProgramName(app)}: ${errorMessage(error)}`,
      } satisfies CliResult);
    }
  };

  const withStagedText: CliRunner["withStagedText"] = async (app, text, body) => {
    const staged = await stage(app, "txt", () => text);
    if (!staged.ok) return staged.error;
    try {
      return await body(staged.value.cli);
    } finally {
      await letGo(staged.value);
    }
  };

  const runCliWithStagedText: CliRunner["runCliWithStagedText"] = (app, args, flag, text, options = {}) =>
    withStagedText(app, text, (path) => runCli(app, [...args, flag, path], options));

  const runCliWithJsonFile: CliRunner["runCliWithJsonFile"] = async (app, args, value, options = {}) => {
    const staged = await stage(app, "json", () => JSON.stringify(value) ?? "null");
    if (!staged.ok) return staged.error;
    try {
      return await runCli(app, [...args, "--file", staged.value.cli], options);
    } finally {
      await letGo(staged.value, (error) => reportCliFailure(`${app} temp-file cleanup`, error));
    }
  };

  return {
    runCli,
    runCliJson,
    runCliText,
    runCliChecked,
    withStagedText,
    runCliWithStagedText,
    runCliWithJsonFile,
    tempExchangePaths,
    sweepStagedInputs,
  };
}

const runner = createCliRunner(cliHost);

export const {
  runCli,
  runCliJson,
  runCliText,
  runCliChecked,
  withStagedText,
  runCliWithStagedText,
  runCliWithJsonFile,
  tempExchangePaths,
  sweepStagedInputs,
} = runner;
