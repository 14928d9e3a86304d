// Decoding a program's report from the last non-empty line of its output.
import { exitStatusText, type CliResult } from "./cli-result";
import { isArrayOf, type Guard } from "./guards";
import { err, errorMessage, failWith, ok, type Result } from "./result";
import { reportUnrecognisedReport } from "../telemetry/reporters";

const quotedLineLength = 200;

export function parseLastJsonLine(text: string): Result<unknown> {
  const lines = text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  const last = lines.at(-1);
  if (last === undefined) return failWith("no stdout to parse");
  try {
    return ok(JSON.parse(last) as unknown);
  } catch (error) {
    return failWith(`failed to parse JSON: ${errorMessage(error)}; line=${last.slice(0, quotedLineLength)}`, error);
  }
}

export function unrecognisedReportText(label: string): string {
  return `${label} printed an unrecognised report`;
}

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
