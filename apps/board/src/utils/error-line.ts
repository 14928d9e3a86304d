// A program's error output as one line for a toast: the last line that says
// something, not the traceback above it. A text of one line is kept as it is.
const frameLine = /^(Traceback \(most recent call last\)|During handling of the above exception|The above exception was the direct cause|File "|at )/;

export function errorLine(text: string): string {
  const lines = text.split(/\r?\n/).filter((l) => l.trim() !== "");
  if (lines.length <= 1) return (lines[0] ?? text).trim();
  // An indented line is a frame or its source; the cause is written at the margin.
  const said = lines.filter((l) => !/^\s/.test(l) && !frameLine.test(l.trim()) && !/^[\^~\s]+$/.test(l));
  return (said.at(-1) ?? lines.at(-1) ?? "").trim();
}
