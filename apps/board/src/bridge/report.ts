// Reading a program's report from the last non-empty line of its output.
import { errorMessage, failWith, ok, type Result } from "./result";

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
