// The program runner the clients use. Tests put a fake in its place; the
// clients read it on every call so the swap takes effect at once.
import type { CliResult } from "../bridge/cli-result";
import { createCliRunner, isUnansweredRun, type CliRunner } from "../cli/run";
import { cliHost } from "../cli/host";

let current: CliRunner = createCliRunner(cliHost);

export function cliRunner(): CliRunner {
  return current;
}

/** Installs a runner and returns the function that puts the previous one back. */
export function setCliRunner(runner: CliRunner): () => void {
  const previous = current;
  current = runner;
  return () => {
    current = previous;
  };
}

/** The error output without surrounding white space. */
export const stderrOf = (run: CliResult): string => run.stderr.trim();

/** "<what> failed (exit <code>): <stderr>", the texts most clients give for a non-zero exit. */
export function exitFailureText(what: string, run: CliResult): string {
  if (isUnansweredRun(run)) return run.stderr;
  return `${what} failed (exit ${run.code}): ${stderrOf(run)}`;
}

/** The error output, or "<what> failed (exit <code>)" when there is none. */
export function stderrOrExitText(what: string, run: CliResult): string {
  return stderrOf(run) || `${what} failed (exit ${run.code})`;
}
