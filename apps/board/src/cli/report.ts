// Decoding a program's report: its last output line, checked by a guard; a
// refused shape is also sent to telemetry.
import { exitStatusText, type CliResult } from "../bridge/cli-result";
import { isArrayOf, type Guard } from "../bridge/guards";
import { parseLastJsonLine, unrecognisedReportText } from "../bridge/report";
import { err, failWith, ok, type Result } from "../bridge/result";
import { reportUnrecognisedReport } from "../telemetry/reporters";

// The exit code is not judged here: a well-formed report wins over a non-zero
// code, and callers that must refuse one test `code` first.
export function decodeCliReport<T>(result: CliResult, guard: Guard<T>, label: string): Result<T> {
  const stderr = result.stderr.trim();
  const status = exitStatusText(result.code);
  const parsed = parseLastJsonLine(result.stdout);
  if (!parsed.ok) {
    const tail = stderr === "" ? "" : `; ${stderr}`;
    return failWith(`${label} printed no usable output (${status}): ${parsed.error.message}${tail}`, parsed.error);
  }
  if (!guard(parsed.value)) {
    const message = `${unrecognisedReportText(label)} (${status})${stderr === "" ? "" : `: ${stderr}`}`;
    reportUnrecognisedReport(label, message);
    return err(new Error(message));
  }
  return ok(parsed.value);
}

export function decodeCliReportArray<T>(result: CliResult, item: Guard<T>, label: string): Result<T[]> {
  return decodeCliReport(result, (v): v is T[] => isArrayOf(v, item), label);
}
