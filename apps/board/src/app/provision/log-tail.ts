import { SETUP_LOG_LINES } from "../../utils/input-limits";

/** The last lines of a run's log, and how many lines the run has printed. */
export interface LogTail {
  lines: string[];
  total: number;
}

export const emptyLog: LogTail = { lines: [], total: 0 };

/** Adds one event's payload (a line, or a batch of lines) and keeps the last `keep` lines. */
export function appendToLog(log: LogTail, payload: unknown, keep = SETUP_LOG_LINES): LogTail {
  const incoming = Array.isArray(payload) ? payload.map(String) : [String(payload)];
  const kept = incoming.length >= keep ? incoming.slice(incoming.length - keep) : [...log.lines.slice(Math.max(0, log.lines.length + incoming.length - keep)), ...incoming];
  return { lines: kept, total: log.total + incoming.length };
}

/** Says how much of the log is shown, once lines have been dropped; null while it is all there. */
export function droppedLinesNote(log: LogTail): string | null {
  if (log.total <= log.lines.length) return null;
  const n = (v: number) => v.toLocaleString("en-US");
  return `Showing the last ${n(log.lines.length)} of ${n(log.total)} lines.`;
}
