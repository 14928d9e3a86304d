import { SETUP_LOG_CHARS } from "../../utils/input-limits";

/**
 * A run's log: the kept lines are `buffer[start..end)`, `total` counts every
 * line it has printed and `chars` the characters kept. The buffer is shared
 * by the snapshots of one log and only grows at its end, so adding a batch
 * costs the batch, not the log.
 */
export interface LogTail {
  readonly buffer: readonly string[];
  readonly start: number;
  readonly end: number;
  readonly total: number;
  readonly chars: number;
}

export const emptyLog: LogTail = Object.freeze({ buffer: Object.freeze([]) as readonly string[], start: 0, end: 0, total: 0, chars: 0 });

/** How many lines the log keeps. */
export function keptCount(log: LogTail): number {
  return log.end - log.start;
}

/** The i-th kept line. */
export function keptLine(log: LogTail, i: number): string {
  return log.buffer[log.start + i]!;
}

/** The kept lines, copied. */
export function keptLines(log: LogTail): string[] {
  return log.buffer.slice(log.start, log.end);
}

/**
 * Adds one event's payload (a line, or a batch of lines). Every line is kept
 * while the log holds no more than `limit` characters; past it the first lines
 * go. A new snapshot each time, as the pane redraws on a new log; the lines go
 * on the end of the buffer they share, unless this snapshot is not the last
 * one of its buffer (it is copied then).
 */
export function appendToLog(log: LogTail, payload: unknown, limit = SETUP_LOG_CHARS): LogTail {
  const incoming = Array.isArray(payload) ? payload.map(String) : [String(payload)];
  const shared = !Object.isFrozen(log.buffer) && log.end === log.buffer.length;
  let buffer = (shared ? log.buffer : log.buffer.slice(log.start, log.end)) as string[];
  let start = shared ? log.start : 0;
  let chars = log.chars;
  for (const line of incoming) {
    buffer.push(line);
    chars += line.length + 1;
  }
  while (chars > limit && start < buffer.length) chars -= buffer[start++]!.length + 1;
  // The lines let go are given back once they are most of the buffer (into a
  // new one: older snapshots keep theirs).
  if (start > 1024 && start * 2 > buffer.length) {
    buffer = buffer.slice(start);
    start = 0;
  }
  return { buffer, start, end: buffer.length, total: log.total + incoming.length, chars };
}

/** Says how much of the log is shown, once lines have been let go; null while it is all there. */
export function droppedLinesNote(log: LogTail): string | null {
  if (log.total <= keptCount(log)) return null;
  const n = (v: number) => v.toLocaleString("en-US");
  return `Showing the last ${n(keptCount(log))} of ${n(log.total)} lines.`;
}
