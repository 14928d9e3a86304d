// Reading a program's report from the last non-empty line of its output.
import { parseJson } from "./json";
import { failWith, type Result } from "./result";

const quotedLineLength = 200;

export function parseLastJsonLine(text: string): Result<unknown> {
  const lines = text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
  const last = lines.at(-1);
  if (last === undefined) return failWith("no stdout to parse");
  const parsed = parseJson(last);
  if (parsed.ok) return parsed;
  return failWith(`failed to parse JSON: ${parsed.error.message}; line=${last.slice(0, quotedLineLength)}`, parsed.error);
}

export function unrecognisedReportText(label: string): string {
  return `${label} printed an unrecognised report`;
}
