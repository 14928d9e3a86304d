import { SETUP_LOG_CHARS } from "../../utils/input-limits";

/** A run's log: its lines, how many it has printed, and the characters kept. */
export interface LogTail {
  lines: string[];
  total: number;
  chars: number;
}

export const emptyLog: LogTail = { lines: [], total: 0, chars: 0 };

/**
 * Adds one event's payload (a line, or a batch of lines). Every line is kept
 * while the log holds no more than `limit` characters; past it the first lines
 * go. A new array each time, as the pane redraws on a new log.
 */
export function appendToLog(log: LogTail, payload: unknown, limit = SETUP_LOG_CHARS): LogTail {
  const incoming = Array.isArray(payload) ? payload.map(String) : [String(payload)];
  let chars = log.chars;
  for (const line of incoming) chars += line.length + 1;
  const lines = log.lines.concat(incoming);
  let drop = 0;
  while (chars > limit && drop < lines.length) chars -= lines[drop++]!.length + 1;
  return { lines: drop > 0 ? lines.slice(drop) : lines, total: log.total + incoming.length, chars };
}

/** Says how much of the log is shown, once lines have been let go; null while it is all there. */
export function droppedLinesNote(log: LogTail): string | null {
  if (log.total <= log.lines.length) return null;
  const n = (v: number) => v.toLocaleString("en-US");
  return `Showing the last ${n(log.lines.length)} of ${n(log.total)} lines.`;
}
