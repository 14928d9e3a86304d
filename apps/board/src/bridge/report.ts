// Reading a program's report from the last non-empty line of its output.
import { parseJson, parseJsonInSlices } from "./json";
import { failWith, type Result } from "./result";

const quotedLineLength = 200;

/** The last line of `text` with anything but white space on it, trimmed; found from the end, so a long output is not split. */
export function lastNonEmptyLine(text: string): string | undefined {
  let end = text.length;
  while (end > 0) {
    const start = text.lastIndexOf("\n", end - 1) + 1;
    const line = text.slice(start, end).trim();
    if (line !== "") return line;
    end = start - 1;
  }
  return undefined;
}

export function parseLastJsonLine(text: string): Result<unknown> {
  const last = lastNonEmptyLine(text);
  if (last === undefined) return failWith("no stdout to parse");
  return lineRead(last, parseJson(last));
}

/** `parseLastJsonLine` for a long output, read in slices (`parseJsonInSlices`). */
export async function parseLastJsonLineInSlices(text: string): Promise<Result<unknown>> {
  const last = lastNonEmptyLine(text);
  if (last === undefined) return failWith("no stdout to parse");
  return lineRead(last, await parseJsonInSlices(last));
}

function lineRead(line: string, parsed: Result<unknown>): Result<unknown> {
  if (parsed.ok) return parsed;
  return failWith(`failed to parse JSON: ${parsed.error.message}; line=${line.slice(0, quotedLineLength)}`, parsed.error);
}

export function unrecognisedReportText(label: string): string {
  return `${label} printed an unrecognised report`;
}
