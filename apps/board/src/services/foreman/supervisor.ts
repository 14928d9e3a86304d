// The supervisor ("foreman watch") client: stop, start, restart and its status.
import type { CliResult } from "../../bridge/cli-result";
import { hasBooleans, hasStrings, type Guard } from "../../bridge/guards";
import { decodeCliReport } from "../../cli/report";
import { failWith, ok, type Result } from "../../bridge/result";
import { cliRunner } from "../runner";

export interface SupervisorStatus {
  label: string;
  loaded: boolean;
}

export const isSupervisorStatus: Guard<SupervisorStatus> = (v): v is SupervisorStatus => hasStrings(v, "label") && hasBooleans(v, "loaded");

export const SUPERVISOR_UNLOAD_WAIT_MS = 30_000;
export const SUPERVISOR_POLL_MS = 1000;
/** `orlim supervisor restart` asks for a stop and a start by hand with this exit code. */
export const SUPERVISOR_RESTART_BY_HAND_EXIT = 2;

type Run = (args: readonly string[]) => Promise<CliResult>;
const defaultRun: Run = (args) => cliRunner().runCli("orlim", ["supervisor", ...args]);

function answerOf(action: string, run: CliResult, acceptedCodes: readonly number[] = [0]): Result<string> {
  const stdout = run.stdout.trim();
  if (run.code !== null && acceptedCodes.includes(run.code)) return ok(stdout);
  return failWith(run.stderr.trim() || stdout || `orlim supervisor ${action} exited ${run.code ?? -1}`);
}

async function action(name: "stop" | "start", run: Run): Promise<Result<string>> {
  return answerOf(name, await run([name]));
}

export const supervisorStop = (run: Run = defaultRun): Promise<Result<string>> => action("stop", run);
export const supervisorStart = (run: Run = defaultRun): Promise<Result<string>> => action("start", run);

export async function supervisorStatus(run: Run = defaultRun): Promise<Result<SupervisorStatus>> {
  return decodeCliReport(await run(["status"]), isSupervisorStatus, "orlim supervisor status");
}

export interface SupervisorRestartOptions {
  waitMs?: number;
  pollMs?: number;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
  run?: Run;
}

const realSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Polls the status until the supervisor is no longer loaded, or fails at the deadline. */
async function waitForUnload(options: Required<SupervisorRestartOptions>): Promise<Result<void>> {
  const deadline = options.now() + options.waitMs;
  for (;;) {
    const status = await supervisorStatus(options.run);
    if (!status.ok) return status;
    if (!status.value.loaded) return ok(undefined);
    if (options.now() >= deadline)
      return failWith(`${status.value.label} was still loaded ${options.waitMs}ms after the stop; not starting on top of it`);
    await options.sleep(options.pollMs);
  }
}

/** Restarts the supervisor; when the program asks for it, by a stop, a wait for the unload and a start. */
export async function supervisorRestart(settings: SupervisorRestartOptions = {}): Promise<Result<string>> {
  const options: Required<SupervisorRestartOptions> = {
    waitMs: settings.waitMs ?? SUPERVISOR_UNLOAD_WAIT_MS,
    pollMs: settings.pollMs ?? SUPERVISOR_POLL_MS,
    sleep: settings.sleep ?? realSleep,
    now: settings.now ?? Date.now,
    run: settings.run ?? defaultRun,
  };
  const first = await options.run(["restart"]);
  if (first.code !== SUPERVISOR_RESTART_BY_HAND_EXIT) return answerOf("restart", first);
  const stopped = await supervisorStop(options.run);
  if (!stopped.ok) return stopped;
  const unloaded = await waitForUnload(options);
  if (!unloaded.ok) return unloaded;
  return supervisorStart(options.run);
}
