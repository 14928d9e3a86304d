// The "standard output" way of reading a report: the operation's own exit
// rule first, then the last stdout line through its guard.
import type { CliResult } from "../bridge/cli-result";
import type { Guard } from "../bridge/guards";
import { decodeCliReport } from "../cli/report";
import { failWith, type Result } from "../bridge/result";

/** `failure` answers the error text of a run it refuses, or null to read the report. */
export function readStdoutReport<T>(
  run: CliResult,
  guard: Guard<T>,
  label: string,
  failure: (run: CliResult) => string | null,
): Result<T> {
  const refused = failure(run);
  if (refused !== null) return failWith(refused);
  return decodeCliReport(run, guard, label);
}

/** Refuses every non-zero exit with the given text. */
export const nonZero =
  (text: (run: CliResult) => string) =>
  (run: CliResult): string | null =>
    run.code === 0 ? null : text(run);

/** Flag and value, only when the value is present and not empty. */
export function flagWhenGiven(flag: string, value: string | undefined | null): string[] {
  return value === undefined || value === null || value === "" ? [] : [flag, value];
}
