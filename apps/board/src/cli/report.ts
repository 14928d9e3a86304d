// Decoding a program's report: its last output line, checked by a guard; a
// refused shape is also sent to telemetry.
import { exitStatusText, type CliResult } from "../bridge/cli-result";
import { isArrayOf, type Guard } from "../bridge/guards";
import { parseLastJsonLine, parseLastJsonLineInSlices, unrecognisedReportText } from "../bridge/report";
import { err, failWith, ok, type Result } from "../bridge/result";
import { reportUnrecognisedReport } from "../telemetry/reporters";
import { isUnansweredRun } from "./run";

const refused = Symbol("refused");

// The exit code is not judged here: a well-formed report wins over a non-zero
// code, and callers that must refuse one test `code` first.
export function decodeCliReport<T>(result: CliResult, guard: Guard<T>, label: string): Result<T> {
  return decode(result, (v) => (guard(v) ? v : refused), label);
}

/** As `decodeCliReport`, with a conversion that checks and shapes the value in one walk; null refuses it. */
export function decodeCliReportAs<T>(result: CliResult, convert: (v: unknown) => T | null, label: string): Result<T> {
  return decode(result, (v) => convert(v) ?? refused, label);
}

/** As `decodeCliReportAs` for a whole list: read and converted in slices (see `parseJsonInSlices`), the page drawing between them. */
export async function decodeCliReportInSlices<T>(result: CliResult, convert: (v: unknown) => Promise<T | null>, label: string): Promise<Result<T>> {
  if (isUnansweredRun(result)) return failWith(result.stderr);
  const parsed = await parseLastJsonLineInSlices(result.stdout);
  if (!parsed.ok) return unusable(result, parsed, label);
  return judged(result, (await convert(parsed.value)) ?? refused, label);
}

// A program that did not answer is said so in those words alone.
function decode<T>(result: CliResult, convert: (v: unknown) => T | typeof refused, label: string): Result<T> {
  if (isUnansweredRun(result)) return failWith(result.stderr);
  const parsed = parseLastJsonLine(result.stdout);
  if (!parsed.ok) return unusable(result, parsed, label);
  return judged(result, convert(parsed.value), label);
}

function unusable(result: CliResult, parsed: { error: Error }, label: string): Result<never> {
  const stderr = result.stderr.trim();
  const tail = stderr === "" ? "" : `; ${stderr}`;
  return failWith(`${label} printed no usable output (${exitStatusText(result.code)}): ${parsed.error.message}${tail}`, parsed.error);
}

function judged<T>(result: CliResult, value: T | typeof refused, label: string): Result<T> {
  const stderr = result.stderr.trim();
  const status = exitStatusText(result.code);
  if (value === refused) {
    const message = `${unrecognisedReportText(label)} (${status})${stderr === "" ? "" : `: ${stderr}`}`;
    reportUnrecognisedReport(label, message);
    return err(new Error(message));
  }
  return ok(value);
}

export function decodeCliReportArray<T>(result: CliResult, item: Guard<T>, label: string): Result<T[]> {
  return decodeCliReport(result, (v): v is T[] => isArrayOf(v, item), label);
}
