// The runs behind the developer tools: dispatch admission, the shipped
// sequences and the rebuild of the programs from the source checkout.
import type { CliResult } from "../../bridge/cli-result";
import { hasBooleans, hasNumbers, type Guard } from "../../bridge/guards";
import { decodeCliReport } from "../../cli/report";
import { errorMessage, failWith, type Result } from "../../bridge/result";
import { sourceRoot } from "../../cli/host";
import { spawnProgram, type CliStreamEvent } from "../../cli/spawn";
import { cliRunner, stderrOrExitText } from "../runner";

export interface AdmissionResult {
  admissionPaused: boolean;
  maxConcurrent: number;
}

const isAdmissionResult: Guard<AdmissionResult> = (v): v is AdmissionResult => hasBooleans(v, "admissionPaused") && hasNumbers(v, "maxConcurrent");

async function admission(verb: "pause" | "resume"): Promise<Result<AdmissionResult>> {
  const label = `dispatch ${verb}`;
  const run = await cliRunner().runCli("dispatch", [verb]);
  if (run.code !== 0) return failWith(stderrOrExitText(label, run));
  return decodeCliReport(run, isAdmissionResult, label);
}

export const dispatchPause = (): Promise<Result<AdmissionResult>> => admission("pause");
export const dispatchResume = (): Promise<Result<AdmissionResult>> => admission("resume");

/** The raw run: its output is shown, not parsed. */
export function installShipped(dryRun: boolean): Promise<CliResult> {
  return cliRunner().runCli("sequence", dryRun ? ["install-shipped", "--dry-run"] : ["install-shipped"]);
}

/** Rebuilds every program into the home's bin folder; lines and the close arrive through `onEvent`. */
export async function rebuildBinaries(onEvent: (event: CliStreamEvent) => void): Promise<void> {
  try {
    const root = await sourceRoot();
    await spawnProgram("bun", [`${root}/scripts/build-binaries.ts`, "--install"], onEvent);
  } catch (error) {
    onEvent({ kind: "stderr", line: `failed to start the rebuild: ${errorMessage(error)}` });
    onEvent({ kind: "close", code: null });
  }
}
