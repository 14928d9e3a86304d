// Runs gh and git through the shell's process plug-in, inside the WSL
// distribution when the backend lives there. Argument vectors only.
import { requireBackendHome } from "../../backend/home";
import { wrapForWsl } from "../../backend/wsl-paths";
import { executeProgram } from "../../bridge/native";
import { errorMessage, failWith, ok, type Result } from "../../bridge/result";
import { programLabel, programTimeLimitMs, unansweredText } from "../../utils/input-limits";
import { runStarted } from "../../utils/runs-out";

export interface ProgramOutcome {
  exitCode: number;
  stdout: string;
  stderr: string;
}

export type SourceControlRunner = (argv: readonly string[]) => Promise<Result<ProgramOutcome>>;

export const sourceControlRunner: SourceControlRunner = async (argv) => {
  const [program = "", ...args] = argv;
  let home;
  try {
    home = await requireBackendHome();
  } catch (error) {
    return failWith(`${program} failed to run: ${errorMessage(error)}`);
  }
  let run = { program, args: [...args] };
  if (home.mode === "wsl") {
    const wrapped = wrapForWsl(program, args, home.bridge);
    if (wrapped === null) return failWith(`${program} cannot run through the WSL bridge to ${home.bridge.distro}`);
    run = wrapped;
  }
  const ended = runStarted(programLabel(program, args));
  try {
    // Pull-request and branch look-ups: reads.
    const out = await executeProgram(run.program, run.args, { timeoutMs: programTimeLimitMs.answer.read });
    if (out.timedOutAfterMs !== null)
      return failWith(unansweredText(program, args, out.timedOutAfterMs));
    return ok({ exitCode: out.code ?? -1, stdout: out.stdout, stderr: out.stderr });
  } catch (error) {
    return failWith(`${run.program} failed to run: ${errorMessage(error)}`);
  } finally {
    ended();
  }
};
