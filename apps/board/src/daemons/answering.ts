// Whether each daemon answers the reads that repeat (the lists a view polls,
// its health): one that took such a read and never answered is not shown as
// live until that read is answered again, whatever else it answers. A one-off
// request (a cancel, a force start, a job's logs) that times out shows its own
// error and changes nothing here.
import { daemonAnswerTimeoutMs } from "../utils/input-limits";
import type { DaemonName } from "./ports";
import { daemonTimeoutText } from "./sse";

// The labels of the requests that repeat on a timer or on events.
const repeatedReads: ReadonlySet<string> = new Set(["list", "health"]);

// Per daemon: the repeated reads that went unanswered.
const silent = new Map<DaemonName, Set<string>>();
const listeners = new Set<() => void>();

export function noteDaemonAnswered(daemon: DaemonName, answered: boolean, request = ""): void {
  if (!repeatedReads.has(request)) return;
  const unanswered = silent.get(daemon) ?? new Set<string>();
  if (unanswered.has(request) === !answered) return;
  if (answered) unanswered.delete(request);
  else unanswered.add(request);
  silent.set(daemon, unanswered);
  for (const listener of [...listeners]) listener();
}

// Why the daemon counts as not answering, or null while it answers.
export function daemonSilence(daemon: DaemonName): string | null {
  const unanswered = silent.get(daemon);
  if (!unanswered || unanswered.size === 0) return null;
  return daemonTimeoutText(daemon, daemonAnswerTimeoutMs);
}

export function subscribeDaemonAnswers(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
